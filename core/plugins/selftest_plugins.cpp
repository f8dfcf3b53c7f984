#include "core/plugins/selftest_plugins.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "core/plugins/core_services.h"
#include "core/plugins/library_path.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/plugin_manager.h"
#include "core/plugins/selftest_host.h"
#include "core/plugins/selftest_index.h"
#include "core/plugins/store_index.h"
#include "core/provider/load.h"
#include "core/runtime/runtime.h"
#include "core/secrets/secret_store.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::plugins::selftest {
namespace {

using Json = nlohmann::json;

struct FixtureRecord {
  std::string url;
  std::string sha256;
};

// What every case shares.
struct Run {
  std::filesystem::path home;
  std::filesystem::path index;
  IndexSigner signer;
  std::shared_ptr<provider::Provider> provider = {};
  std::shared_ptr<SelftestHost> host = {};
  std::shared_ptr<ManualClock> clock = {};
  std::shared_ptr<PluginManager> manager = {};
  FixtureRecord echo = {}, provider_fixture = {}, rogue = {};
  std::string platform = std::string(platform_key(running_platform()));
};

bool check(bool holds, std::string_view label) {
  std::cout << "plugins: " << (holds ? "ok" : "FAIL") << " " << label << std::endl;
  return holds;
}

std::optional<std::filesystem::path> fixtures_folder(const settings::SettingsStore& settings) {
  if (auto setting = settings.get_string("pluginFixturesDir"); setting && !setting->empty()) return *setting;
  if (const char* env = std::getenv("ZANVEL_PLUGIN_FIXTURES"); env != nullptr && *env != '\0') return env;
  std::error_code code;
  const auto beside = std::filesystem::read_symlink("/proc/self/exe", code).parent_path() / "examples";
  if (!code && std::filesystem::is_directory(beside, code)) return beside;
  return std::nullopt;
}

std::optional<FixtureRecord> locate_fixture(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path = folder / (name + ".so");
  auto bytes = util::read_whole_file(path);
  if (!bytes) {
    std::cout << "plugins: FAIL fixture missing at " << path.string() << ": " << bytes.error().message << std::endl;
    return std::nullopt;
  }
  return FixtureRecord{file_url(path), util::sha256_hex(*bytes)};
}

Json echo_listing(const Run& run, const FixtureRecord& fixture, const std::string& id, const std::string& sha256,
                  Json tools, const std::string& instructions) {
  return Json{{"id", id},
              {"name", "Echo"},
              {"author", "Zanvel"},
              {"summary", "Repeats text."},
              {"version", "1.0"},
              {"url", fixture.url},
              {"sha256", sha256},
              {"tools", std::move(tools)},
              {"instructions", instructions},
              {"tick", true},
              {"downloads", {{run.platform, {{"url", fixture.url}, {"sha256", sha256}}}}}};
}

Json fixture_listing(const Run& run, const FixtureRecord& fixture, const std::string& id, const std::string& name,
                     const std::string& summary, Json tools, Json uses) {
  return Json{{"id", id},
              {"name", name},
              {"author", "Zanvel"},
              {"summary", summary},
              {"version", "1.0"},
              {"url", fixture.url},
              {"sha256", fixture.sha256},
              {"tools", std::move(tools)},
              {"uses", std::move(uses)},
              {"downloads", {{run.platform, {{"url", fixture.url}, {"sha256", fixture.sha256}}}}}};
}

// Writes the one-listing index, refreshes and installs its first listing; false when the index
// could not be written.
boost::asio::awaitable<bool> store_pass(Run& run, const Json& listing) {
  if (!run.signer.write(run.index, {listing})) co_return false;
  co_await run.manager->refresh_store();
  const auto listings = run.manager->store_listings();
  if (!listings.empty()) co_await run.manager->install(listings.front().id);
  co_return true;
}

std::string problem_of(const Run& run, const std::string& id) {
  const auto problems = run.manager->problems();
  const auto found = problems.find(id);
  return found == problems.end() ? std::string() : found->second;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

boost::asio::awaitable<bool> run_refusal_cases(Run& run) {
  bool verdict = true;
  const Json tools{"echo_say"};
  const std::string instructions = "Use echo_say to repeat text.";
  const std::string zero(64, '0');
  if (run.signer.write(run.index, {echo_listing(run, run.echo, "echo", zero, tools, instructions)})) {
    co_await run.manager->refresh_store();
    const auto listings = run.manager->store_listings();
    verdict &= check(!listings.empty() && listings.front().id == "echo", "store lists the index");
    if (!listings.empty()) co_await run.manager->install(listings.front().id);
    verdict &= check(run.manager->installed_plugins().empty() && contains(problem_of(run, "echo"), "checksum"),
                     "wrong checksum refused");
    const Json mismatched = echo_listing(run, run.echo, "echo", run.echo.sha256, tools, "Something else.");
    if (co_await store_pass(run, mismatched)) {
      verdict &= check(run.manager->declared_tools(1).empty() && contains(problem_of(run, "echo"), "instructions"),
                       "instructions mismatch refused");
      run.manager->uninstall("echo");
    } else {
      verdict = false;
    }
  } else {
    verdict = false;
  }
  struct Row {
    const char* id;
    Json tools;
    const char* expected;
    const char* label;
  };
  const std::vector<Row> rows{
      {"echo", Json::array(), "store listing does not", "refusal: declared tool not in listing"},
      {"echo", Json{"echo_say", "echo_missing"}, "does not declare", "refusal: listed tool not declared by library"},
      {"other-ext", Json{"echo_say"}, "prefix", "refusal: tool without id prefix"},
  };
  for (const Row& row : rows) {
    const Json listing = echo_listing(run, run.echo, row.id, run.echo.sha256, row.tools, instructions);
    if (!co_await store_pass(run, listing)) {
      co_return false;
    }
    verdict &= check(run.manager->declared_tools(1).empty() && contains(problem_of(run, row.id), row.expected), row.label);
    run.manager->uninstall(row.id);
  }
  co_return verdict;
}

std::vector<std::string> notes_of(SelftestHost& host) {
  std::lock_guard lock(host.mutex);
  return host.notes;
}

boost::asio::awaitable<bool> run_lifecycle_cases(Run& run) {
  const Json listing =
      echo_listing(run, run.echo, "echo", run.echo.sha256, Json{"echo_say"}, "Use echo_say to repeat text.");
  if (!run.signer.write(run.index, {listing})) co_return false;
  co_await run.manager->refresh_store();
  const auto listings = run.manager->store_listings();
  if (listings.empty()) co_return false;
  co_await run.manager->install(listings.front().id);
  bool verdict = true;
  auto declarations = run.manager->declared_tools(1);
  verdict &= check(!declarations.empty() && declarations[0].is_object() && declarations[0].value("name", "") == "echo_say",
                   "tool declared");
  verdict &= check(!declarations.empty() && declarations[0].value(Json::json_pointer("/parameters/type"), "") == "OBJECT",
                   "schema converted");
  const auto said = run.manager->call_extension("echo_say", Json{{"text", "hi"}});
  verdict &= check(said && said->is_object() && said->value("said", Json()) == "HI", "tool runs");
  verdict &= check(contains(run.manager->prompt_entries(), "echo_say"), "instructions added");
  const auto first = run.manager->tick();
  const auto second = run.manager->tick();
  run.clock->advance(60000);
  const auto third = run.manager->tick();
  const std::vector<std::string> once{"Echo ticked"};
  verdict &= check(first == once && second.empty() && third == once &&
                       notes_of(*run.host) == std::vector<std::string>{"Echo ticked", "Echo ticked"},
                   "tick note delivered and paced at 60s");
  const auto saved = load_plugins_file(run.home);
  verdict &= check(!saved.empty() && saved.front().enabled, "install saved");
  run.manager->set_enabled("echo", false);
  const auto after = run.manager->call_extension("echo_say", Json{{"text", "hi"}});
  verdict &= check(run.manager->declared_tools(1).empty() && !after, "disable removes tools");
  const auto path = library_path(run.home, "echo", "1.0");
  run.manager->uninstall("echo");
  std::error_code code;
  verdict &= check(load_plugins_file(run.home).empty() && path && !std::filesystem::exists(*path, code),
                   "uninstall removes files");
  co_return verdict;
}

bool endpoint_is_fixture(const Run& run) {
  const auto endpoint = core_services::local_endpoint(*run.provider);
  return endpoint && endpoint->model == "fixture";
}

boost::asio::awaitable<bool> install_only(Run& run, const Json& listing) {
  if (!run.signer.write(run.index, {listing})) co_return false;
  co_await run.manager->refresh_store();
  const auto listings = run.manager->store_listings();
  if (listings.empty()) co_return false;
  co_await run.manager->install(listings.front().id);
  co_return true;
}

bool refused(const Json& reply, std::string_view use) {
  if (!reply.is_object() || !reply.contains("error") || !reply["error"].is_string()) return false;
  const std::string error = reply["error"].get<std::string>();
  return contains(error, "permission") && contains(error, use);
}

// The rogue fixture's host calls without the uses they need are refused; "log" is not.
bool host_permissions_hold(PluginManager& manager) {
  auto ask = [&](Json arguments) { return manager.call_extension("rogue_call_host", arguments).value_or(Json()); };
  const Json account = ask({{"op", "account"}});
  const Json capture = ask({{"op", "capture"}});
  const Json status = ask({{"op", "status"}, {"text", "sneaky"}});
  const Json logged = ask({{"op", "log"}, {"text", "selftest"}});
  return refused(account, "account") && !account.contains("token") && refused(capture, "screen") &&
         !capture.contains("jpeg") && refused(status, "voice") && logged.is_object() && !logged.contains("error");
}

boost::asio::awaitable<bool> run_provider_cases(Run& run) {
  bool provider_part = true;
  auto listing = [&](Json uses) {
    return fixture_listing(run, run.provider_fixture, "local-prov", "LocalProv", "Provider fixture.", Json::array(),
                           std::move(uses));
  };
  const Json differing = listing(Json{"provider", "voice"});
  const Json matching = listing(Json{"provider"});
  if (co_await install_only(run, differing)) {
    provider_part &= check(contains(problem_of(run, "local-prov"), "uses") && !core_services::local_endpoint(*run.provider),
                           "refusal: uses differ from listing");
    run.manager->uninstall("local-prov");
    if (co_await install_only(run, matching)) {
      provider_part &= check(endpoint_is_fixture(run), "provider plugin sets local endpoint on load");
      run.manager->set_enabled("local-prov", false);
      provider_part &= check(!core_services::local_endpoint(*run.provider), "disable unloads plugin and clears endpoint");
      run.manager->set_enabled("local-prov", true);
      provider_part &= check(endpoint_is_fixture(run), "re-enable restores endpoint");
      run.manager->shutdown();
      provider_part &= check(!core_services::local_endpoint(*run.provider), "shutdown unloads plugin and clears endpoint");
      run.manager->uninstall("local-prov");
    } else {
      provider_part = false;
    }
  } else {
    provider_part = false;
  }
  const Json rogue =
      fixture_listing(run, run.rogue, "rogue", "Rogue", "Permission probe fixture.", Json{"rogue_call_host"}, Json{"provider"});
  if (!co_await install_only(run, rogue)) co_return false;
  const bool host_part = check(host_permissions_hold(*run.manager),
                               "refusal: host op without granting uses refused (account, capture, voice status)");
  run.manager->uninstall("rogue");
  co_return provider_part && host_part;
}

std::optional<Run> set_up(const ::zanvel::selftest::SelftestContext& context) {
  const auto folder = fixtures_folder(*context.settings);
  if (!folder) {
    std::cout << "plugins: FAIL missing fixtures dir; build with `cmake --build build --target fixture_echo "
                 "fixture_provider fixture_rogue` and pass -pluginFixturesDir <dir>"
              << std::endl;
    return std::nullopt;
  }
  auto echo = locate_fixture(*folder, "fixture_echo");
  auto provider_fixture = locate_fixture(*folder, "fixture_provider");
  auto rogue = locate_fixture(*folder, "fixture_rogue");
  if (!echo || !provider_fixture || !rogue) return std::nullopt;
  const std::filesystem::path work = context.home / "plugin-fixture";
  std::error_code code;
  std::filesystem::create_directories(work, code);
  if (code) {
    std::cout << "plugins: FAIL create work dir: " << code.message() << std::endl;
    return std::nullopt;
  }
  auto signer = IndexSigner::create();
  if (!signer) {
    std::cout << "plugins: FAIL index key: " << signer.error() << std::endl;
    return std::nullopt;
  }
  auto provider = provider::settings::load(
      context.home, {.executor = context.runtime->executor(),
                     .account = nullptr,
                     .secrets = secrets::SecretStore::open(context.home, secrets::StoreMode::Selftest)});
  if (!provider) {
    std::cout << "plugins: FAIL init provider" << std::endl;
    return std::nullopt;
  }
  const std::filesystem::path index = work / "index.json";
  auto settings = store_settings(context.home, file_url(index));
  if (!settings) {
    std::cout << "plugins: FAIL load settings" << std::endl;
    return std::nullopt;
  }
  Run run{.home = context.home, .index = index, .signer = std::move(*signer), .provider = *provider};
  run.host = std::make_shared<SelftestHost>(run.provider);
  run.clock = std::make_shared<ManualClock>();
  PluginManager::Options options;
  options.data_folder = context.home;
  options.settings = std::move(*settings);
  options.host_services = run.host;
  options.release_key = store::index_public_key(run.signer.key_hex(), "");
  options.clock = run.clock;
  run.manager = std::make_shared<PluginManager>(std::move(options), context.runtime->executor());
  run.manager->load_installed();
  run.manager->sync_loaded();
  run.echo = std::move(*echo);
  run.provider_fixture = std::move(*provider_fixture);
  run.rogue = std::move(*rogue);
  return run;
}

}  // namespace

boost::asio::awaitable<bool> run_plugins(::zanvel::selftest::SelftestContext context) {
  std::optional<Run> run = set_up(context);
  if (!run) co_return false;
  bool verdict = co_await run_refusal_cases(*run);
  verdict &= co_await run_lifecycle_cases(*run);
  verdict &= co_await run_provider_cases(*run);
  co_return verdict;
}

}  // namespace zanvel::plugins::selftest
