#include "core/plugins/selftest_store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include "core/plugins/app_pending.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/plugins/store_index.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/subagents/desk.h"
#include "core/subagents/vek.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/util/child_process.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// sides of a frame into its caller.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::plugins::selftest {
namespace {

namespace fs = std::filesystem;
using Member = updater::ArchiveMember;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string flag(bool value) { return value ? "true" : "false"; }

std::string tool_prefix(std::string id) {
  std::replace(id.begin(), id.end(), '-', '_');
  return id + "_";
}

bool is_hex_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A local store signed for this run: its index and signature, files it lists, and the key.
struct LocalStore {
  fs::path folder;
  updater::Ed25519KeyPair key;

  std::string url(std::string_view name) const { return "file://" + (folder / name).string(); }

  PlatformDownload publish(std::string_view name, std::string_view bytes) const {
    std::FILE* file = std::fopen((folder / name).c_str(), "wb");
    if (file) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    return {url(name), util::sha256_hex(bytes), std::nullopt};
  }

  void publish_index(const std::vector<Listing>& listings) const {
    auto document = nlohmann::ordered_json::object();
    document["extensions"] = nlohmann::ordered_json::array();
    for (const auto& listing : listings) document["extensions"].push_back(json::to_json(listing));
    document["version"] = 1;
    document["expires"] = "2999-01-01T00:00:00Z";
    const std::string text = document.dump();
    publish("index.json", text);
    publish("index.json.sig", key.sign(text));
  }
};

std::optional<LocalStore> open_local_store(const fs::path& home) {
  auto key = updater::throwaway_key_pair();
  if (!key) return std::nullopt;
  std::error_code error;
  fs::create_directories(home / "store", error);
  if (error) return std::nullopt;
  return LocalStore{home / "store", std::move(*key)};
}

Listing fixture_listing(std::string id, std::string name, std::vector<std::string> tools) {
  Listing listing;
  listing.id = std::move(id);
  listing.name = std::move(name);
  listing.author = "Zanvel";
  listing.summary = "Self-test listing";
  listing.version = "1.0.0";
  listing.tools = std::move(tools);
  return listing;
}

std::vector<Listing> store_fixture_listings(const LocalStore& store) {
  Listing echo = fixture_listing("echo", "Echo", {"echo_say"});
  const auto library = store.publish("echo-1.0.0.so", "not loaded by this test");
  echo.url = library.url;
  echo.sha256 = library.sha256;
  echo.downloads = DownloadMap{{std::string(platform_key(running_platform())), library}};
  Listing notes = fixture_listing("web-notes", "Web Notes", {"web_notes_search"});
  notes.url = library.url;
  notes.sha256 = library.sha256;
  notes.downloads = DownloadMap{{"macos-arm64", library}};
  return {echo, notes};
}

// The hex key after "-pluginIndexKey" on the test's command line, the only place it may come from.
std::optional<std::string> key_argument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-pluginIndexKey") return args[i + 1];
  }
  return std::nullopt;
}

// The manager of a test: the local store's key, else the command line's, else the built-in one.
std::shared_ptr<PluginManager> make_manager(const ::zanvel::selftest::SelftestContext& context,
                                            std::shared_ptr<settings::SettingsStore> settings,
                                            const std::optional<LocalStore>& local) {
  const auto argument = key_argument(context.args);
  if (!local && !argument) return manager::new_for_app(context.home, settings, nullptr, context.runtime->executor());
  PluginManager::Options options;
  options.data_folder = context.home;
  options.settings = std::move(settings);
  if (const char* home = std::getenv("HOME"); home && *home) options.environment.home = fs::path(home);
  options.release_key = local ? std::optional<std::string>(local->key.public_key()) : store::index_public_key(argument, "");
  return std::make_shared<PluginManager>(std::move(options), context.runtime->executor());
}

bool names_an_index(const settings::SettingsStore* settings) {
  if (!settings) return false;
  const auto url = settings->get_string(kIndexUrlKey);
  return url && !url->empty();
}

std::expected<std::shared_ptr<settings::SettingsStore>, std::string> local_settings(const fs::path& home,
                                                                                    const LocalStore& store) {
  auto opened = settings::SettingsStore::open(home, {{std::string(kIndexUrlKey), store.url("index.json")}});
  if (!opened) return std::unexpected(opened.error().message());
  return std::move(*opened);
}

std::string listing_line(const Listing& listing, StorePlatform platform, bool& passed) {
  const bool id_ok = is_safe_name(listing.id).has_value() && is_safe_name(listing.version).has_value();
  const std::string prefix = tool_prefix(listing.id);
  const bool tools_ok = std::all_of(listing.tools.begin(), listing.tools.end(),
                                    [&](const std::string& tool) { return tool.starts_with(prefix); });
  const bool sha_ok = is_hex_digest(listing.sha256);
  std::string note;
  const auto download = store::download_for_platform(listing, platform);
  if (download) {
    note = "download=" + download->url + " (not loaded: live store currently holds Swift Mac binaries)";
  } else if (download.error().kind == PluginErrorKind::UnsupportedPlatform) {
    note = fmt::format("no {} download in live index yet (cleanly refused)", platform_key(platform));
  } else {
    note = "unexpected error: " + download.error().to_string();
    passed = false;
  }
  if (!id_ok || !tools_ok || !sha_ok) passed = false;
  return fmt::format("plugins-store: {} v{} id_ok={} tools_ok={} sha_ok={} {}", listing.id, listing.version,
                     flag(id_ok), flag(tools_ok), flag(sha_ok), note);
}

// The companion app stand-in the sub-agent tests run, packaged as the store ships the app.
std::expected<std::string, std::string> fixture_package() {
  auto program = util::current_exe();
  if (!program) return std::unexpected(program.error());
  const fs::path fixture = program->parent_path() / "zanvel-companion-fixture";
  auto bytes = util::read_whole_file(fixture);
  if (!bytes) return std::unexpected("no companion stand-in at " + fixture.string());
  auto package = updater::release_archive({{"zanvel-agents/zanvel-chat", Member::Kind::File, std::move(*bytes), 0755},
                                           {"zanvel-agents/resources/server.asar", Member::Kind::File, "archive", 0644}});
  if (!package) return std::unexpected(package.error().message());
  return std::move(*package);
}

std::optional<Listing> agents_fixture_listing(const LocalStore& store, std::string& problem) {
  auto package = fixture_package();
  if (!package) {
    problem = package.error();
    return std::nullopt;
  }
  Listing listing = fixture_listing(std::string(kAgentsAppId), "Zanvel Chat", {});
  listing.version = "1.4.0";
  listing.app = "Zanvel Chat.app";
  const auto download = store.publish("zanvel-chat-1.4.0.tar.gz", *package);
  store.publish("zanvel-chat-1.4.0.tar.gz.sig", store.key.sign(*package));
  listing.url = download.url;
  listing.sha256 = download.sha256;
  listing.downloads = DownloadMap{{std::string(platform_key(running_platform())), download}};
  return listing;
}

std::string debug_text(const std::optional<std::string>& value) {
  return value ? fmt::format("Some(\"{}\")", *value) : "None";
}

std::string debug_location(const std::optional<subagents::desk_process::DeskInstall>& found) {
  if (!found) return "None";
  return fmt::format("Some(AgentsLocation {{ executable: \"{}\", bin_script: \"{}\", is_electron: {} }})",
                     found->exe.string(), found->server_entry.string(), flag(found->run_as_node));
}

std::string debug_map(const std::map<std::string, std::string>& map) {
  std::string text = "{";
  for (const auto& [key, value] : map) {
    if (text.size() > 1) text += ", ";
    text += fmt::format("\"{}\": \"{}\"", key, value);
  }
  return text + "}";
}

bool is_real_home(const fs::path& home) {
  const passwd* account = ::getpwuid(::getuid());
  if (!account || !account->pw_dir) return false;
  std::error_code error;
  return fs::equivalent(home, account->pw_dir, error);
}

boost::asio::awaitable<bool> check_running_app(const settings::SettingsStore& settings) {
  const auto desk = subagents::desk::resolve(&settings);
  if (!desk) {
    say("agents-app-install: FAIL ZanvelAgents::configured returned None");
    co_return false;
  }
  say("agents-app-install: vek_installed_before=" + flag(subagents::vek::find_binary()));
  if (!co_await subagents::desk::ensure_started(*desk)) {
    say("agents-app-install: FAIL Zanvel Chat did not become ready");
    co_return false;
  }
  const auto agents = co_await subagents::desk::default_models(*desk);
  const auto projects = co_await subagents::desk::list_projects(*desk);
  say(fmt::format("agents-app-install: ready=true agents={} projects_ok={}", debug_map(agents),
                  flag(projects.has_value())));
  if (agents.empty() || !projects) {
    say("agents-app-install: FAIL server did not answer agents/projects");
    co_return false;
  }
  co_return true;
}

boost::asio::awaitable<bool> run_thread(const settings::SettingsStore& settings, const fs::path& home) {
  const auto desk = subagents::desk::resolve(&settings);
  const fs::path project = home / "qa-project";
  std::error_code error;
  fs::create_directories(project, error);
  if (error) {
    say("agents-app-install: FAIL mkdir project: " + error.message());
    co_return false;
  }
  std::vector<std::string> start = {"start", project.string(), "--provider", "vek", "--model", "default"};
  start.emplace_back("Reply with the single word READY.");
  const auto opened = co_await subagents::desk::open_thread(*desk, std::move(start));
  say(fmt::format("agents-app-install: thread_start thread_id={} run_id={} error={}", opened.thread_id, opened.run_id,
                  opened.error));
  if (opened.thread_id.empty()) {
    say("agents-app-install: FAIL thread start failed");
    co_return false;
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (int step = 0; step < 90; ++step) {
    timer.expires_after(std::chrono::seconds(2));
    co_await timer.async_wait(boost::asio::use_awaitable);
    const bool vek = subagents::vek::find_binary();
    const auto read = co_await subagents::desk::read_thread(*desk, opened.thread_id);
    if (!read.reading) {
      if (vek && step > 4) {
        say(fmt::format("agents-app-install: step={} vek_installed=true running_snippet={}", step, read.progress));
        co_return true;
      }
      continue;
    }
    const std::string closed = read.app_closed ? std::string(subagents::desk::kAppClosed) : std::string();
    say(fmt::format("agents-app-install: step={} vek_installed={} status={} reply={} error={}", step, flag(vek),
                    read.reading->state, read.reading->text, closed));
    co_return vek;
  }
  const bool vek = subagents::vek::find_binary();
  say("agents-app-install: poll timeout vek_installed_after=" + flag(vek));
  co_return vek;
}

}  // namespace

boost::asio::awaitable<bool> store_test(::zanvel::selftest::SelftestContext context) {
  std::optional<LocalStore> local;
  auto settings = context.settings;
  if (!names_an_index(settings.get())) {
    local = open_local_store(context.home);
    if (!local) {
      say("plugins-store: FAIL could not make the local store");
      co_return false;
    }
    local->publish_index(store_fixture_listings(*local));
    auto opened = local_settings(context.home, *local);
    if (!opened) {
      say("plugins-store: FAIL load settings with index URL: " + opened.error());
      co_return false;
    }
    settings = *opened;
  }
  auto manager = make_manager(context, settings, local);
  if (auto refreshed = co_await manager->refresh_store(); !refreshed) {
    say("plugins-store: FAIL refresh_store: " + refreshed.error().to_string());
    co_return false;
  }
  const auto listings = manager->store_listings();
  if (listings.empty()) {
    say("plugins-store: FAIL live store returned no listings");
    co_return false;
  }
  bool passed = true;
  for (const Listing& listing : listings) say(listing_line(listing, manager->platform(), passed));
  co_return passed;
}

boost::asio::awaitable<bool> agents_app_install_test(::zanvel::selftest::SelftestContext context) {
  const auto& args = context.args;
  const bool no_thread = std::find(args.begin(), args.end(), "--no-thread") != args.end();
  const bool live = std::find(args.begin(), args.end(), "--live") != args.end();
  const char* home_variable = std::getenv("HOME");
  const fs::path user_home = home_variable ? fs::path(home_variable) : fs::path();
  if (!live && (user_home.empty() || is_real_home(user_home))) {
    say("agents-app-install: FAIL refusing to install into the account's own home folder without --live");
    co_return false;
  }
  auto settings = context.settings;
  std::optional<LocalStore> local;
  if (!args.empty() && !args.front().starts_with("-")) {
    auto opened = settings::SettingsStore::open(context.home, {{std::string(kIndexUrlKey), args.front()}});
    if (!opened) {
      say("agents-app-install: FAIL load settings with index URL: " + opened.error().message());
      co_return false;
    }
    settings = *opened;
  } else if (!names_an_index(settings.get())) {
    local = open_local_store(context.home);
    std::string problem = "could not make the local store";
    const auto listing = local ? agents_fixture_listing(*local, problem) : std::nullopt;
    if (!listing) {
      say("agents-app-install: FAIL " + problem);
      co_return false;
    }
    local->publish_index({*listing});
    auto opened = local_settings(context.home, *local);
    if (!opened) {
      say("agents-app-install: FAIL load settings with index URL: " + opened.error());
      co_return false;
    }
    settings = *opened;
  }
  auto manager = make_manager(context, settings, local);
  if (auto refreshed = co_await manager->refresh_store(); !refreshed) {
    say("agents-app-install: FAIL refresh_store: " + refreshed.error().to_string());
    co_return false;
  }
  const auto listings = manager->store_listings();
  const auto it = std::find_if(listings.begin(), listings.end(), [](const Listing& l) { return l.id == kAgentsAppId; });
  if (it == listings.end()) {
    say("agents-app-install: FAIL zanvel-agents listing missing from store");
    co_return false;
  }
  const Listing listing = *it;
  say(fmt::format("agents-app-install: installing {} v{} for {}", listing.id, listing.version,
                  platform_key(manager->platform())));
  if (auto installed = co_await manager->install(listing.id); !installed) {
    say("agents-app-install: FAIL install: " + installed.error().to_string());
    co_return false;
  }
  const auto version = app_stage::installed_app_version(listing, manager->platform(), manager->environment());
  const auto location = subagents::desk_process::locate_app();
  say("agents-app-install: installed version=" + debug_text(version) + " location=" + debug_location(location));
  if (version != listing.version || !location) {
    say("agents-app-install: FAIL installed version or desk location mismatch");
    co_return false;
  }
  if (!co_await check_running_app(*settings)) co_return false;
  if (no_thread) co_return true;
  co_return co_await run_thread(*settings, context.home);
}

}  // namespace zanvel::plugins::selftest
