#include "core/plugins/lifecycle.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/plugins/library_path.h"
#include "core/plugins/routing.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

using util::testing::file_text;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;

// Records what the loader and the fixtures ask of the host.
class LoaderRecordingServices final : public HostServices {
 public:
  std::mutex mutex;
  std::vector<std::string> events;

  void note(const std::string& text) override { add("note " + text); }
  void release_local_endpoint(const std::string& id) override { add("release " + id); }
  void extension_unloaded(const std::string& id) override { add("unloaded " + id); }
  void cancel_generation() override { add("cancel"); }
  HostResult<Json> claim_local_endpoint(const std::string& owner, const Json& arguments) override {
    add("claim " + owner + " " + arguments.value("model", ""));
    return Json::object();
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }

 private:
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
};

class Lifecycle : public ::testing::Test {
 protected:
  ScratchDir data;
  std::shared_ptr<LoaderRecordingServices> services = std::make_shared<LoaderRecordingServices>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<ExtensionSet> set = make_set(std::chrono::seconds(30));
  std::vector<InstalledPlugin> installed;

  std::unique_ptr<ExtensionSet> make_set(std::chrono::milliseconds limit) {
    return std::make_unique<ExtensionSet>(
        ExtensionSetOptions{.data_folder = data.path(), .services = services, .clock = clock, .lifecycle_limit = limit});
  }

  // Places the fixture library where the listing's install would and adds the entry.
  Listing& install(const std::string& fixture, const std::string& id, std::vector<std::string> tools = {}) {
    Listing listing;
    listing.id = id;
    listing.name = "Fixture " + id;
    listing.version = "1.0";
    listing.tools = std::move(tools);
    const auto path = library_path(data.path(), id, "1.0");
    std::filesystem::create_directories(path->parent_path());
    // A new file, never the one a loaded library maps: C++ libraries stay mapped after dlclose.
    std::filesystem::remove(*path);
    std::filesystem::copy_file(std::filesystem::path(ZANVEL_PLUGIN_FIXTURES_DIR) / (fixture + ".so"), *path,
                               std::filesystem::copy_options::overwrite_existing);
    installed.push_back({listing, true});
    return installed.back().listing;
  }
  void sync() { manager::sync_loaded(*set, installed); }
  std::vector<std::string> loaded_ids() {
    std::vector<std::string> ids;
    for (const auto& extension : set->snapshot()) ids.push_back(extension->id);
    return ids;
  }
};

Listing& echo_listing(Listing& listing) {
  listing.instructions = "Use echo_say to repeat text.";
  listing.tick = true;
  return listing;
}

TEST_F(Lifecycle, EchoDeclaresRunsAndTicksOncePerMinute) {
  echo_listing(install("fixture_echo", "echo", {"echo_say"}));
  sync();
  EXPECT_TRUE(set->problems().empty());
  const auto declarations = registry::declared_tools(*set, registry::VoiceOnly::Leave);
  ASSERT_EQ(declarations.size(), 1u);
  EXPECT_EQ(declarations[0]["name"], "echo_say");
  EXPECT_EQ(declarations[0]["parameters"]["type"], "OBJECT");
  EXPECT_EQ(runtime::call_tool(*set, "echo_say", Json{{"text", "hi"}}), Json({{"said", "HI"}}));
  EXPECT_EQ(runtime::call_tool(*set, "echo_missing", Json::object()), std::nullopt);
  EXPECT_EQ(registry::prompt_entries(*set), "Extensions:\n- Fixture echo: Use echo_say to repeat text.");

  EXPECT_EQ(manager::tick_due(*set), std::vector<std::string>{"Echo ticked"});
  EXPECT_TRUE(manager::tick_due(*set).empty());
  clock->advance(59999);
  EXPECT_TRUE(manager::tick_due(*set).empty());
  clock->advance(1);
  EXPECT_EQ(manager::tick_due(*set), std::vector<std::string>{"Echo ticked"});
  EXPECT_EQ(services->taken(), (std::vector<std::string>{"note Echo ticked", "note Echo ticked"}));
}

TEST_F(Lifecycle, RefusedLibrariesLeaveTheirProblemAndNothingLoaded) {
  install("fixture_nofree", "nofree");
  echo_listing(install("fixture_echo", "echo"));  // the listing promises no tool, the library declares one
  install("fixture_hostless", "misfit").uses = {"voice"};
  Listing& missing = install("fixture_echo", "gone");
  std::filesystem::remove(*library_path(data.path(), "gone", "1.0"));
  missing.name = "Gone";
  installed.push_back({installed.back().listing, true});
  installed.back().listing.id = "bad/id";
  sync();
  const auto problems = set->problems();
  EXPECT_EQ(problems.at("nofree"), "Fixture nofree has no zanvel_plugin_free entry");
  EXPECT_EQ(problems.at("echo"), "Fixture echo declares a tool its store listing does not: echo_say");
  EXPECT_EQ(problems.at("misfit"), "Fixture misfit has no zanvel_plugin_host_v2 entry");
  EXPECT_TRUE(problems.at("gone").starts_with("could not load Gone: ")) << problems.at("gone");
  EXPECT_NE(problems.at("gone").find("gone-1.0.so"), std::string::npos) << problems.at("gone");
  EXPECT_EQ(problems.at("bad/id"), "invalid plugin identifier or version: bad/id");
  EXPECT_TRUE(set->snapshot().empty());

  installed.clear();
  echo_listing(install("fixture_echo", "echo", {"echo_say"}));
  sync();
  EXPECT_TRUE(set->problems().empty());
  EXPECT_EQ(loaded_ids(), std::vector<std::string>{"echo"});
}

TEST_F(Lifecycle, LoadErrorCountsOnlyForProviders) {
  ScopedEnv mode("ZANVEL_MISFIT_MODE", "load-error");
  install("fixture_misfit", "misfit");
  sync();
  EXPECT_TRUE(set->problems().empty());
  EXPECT_EQ(loaded_ids(), std::vector<std::string>{"misfit"});
  installed.clear();
  set = make_set(std::chrono::seconds(30));
  ScopedEnv provider("ZANVEL_MISFIT_MODE", "provider");
  install("fixture_misfit", "misfit").uses = {"provider"};
  sync();
  EXPECT_EQ(set->problems(), (std::map<std::string, std::string>{{"misfit", "UNKNOWN OP"}}));
  EXPECT_EQ(loaded_ids(), std::vector<std::string>{"misfit"});
}

TEST_F(Lifecycle, DisableUnloadsAndEnableLoadsAFreshInstance) {
  ScratchDir logs;
  ScopedEnv log("ZANVEL_MISFIT_LOG", (logs / "requests").string());
  ScopedEnv mode("ZANVEL_MISFIT_MODE", "plain");
  install("fixture_misfit", "misfit");
  sync();
  const std::string first_lease = set->snapshot().at(0)->lease;
  sync();
  installed[0].enabled = false;
  sync();
  EXPECT_TRUE(set->snapshot().empty());
  installed[0].enabled = true;
  sync();
  ASSERT_EQ(set->snapshot().size(), 1u);
  EXPECT_NE(set->snapshot()[0]->lease, first_lease);
  const std::string requests = file_text(logs / "requests");
  EXPECT_EQ(requests, R"({"op":"describe","zanvel":1}
{"lease":")" + first_lease + R"(","op":"load"}
{"op":"unload"}
{"op":"describe","zanvel":1}
{"lease":")" + set->snapshot()[0]->lease + R"(","op":"load"}
)");
  EXPECT_EQ(services->taken(), (std::vector<std::string>{"release misfit", "unloaded misfit"}));
}

TEST_F(Lifecycle, ProviderClaimsOnEveryLoadAndIsReleasedAtUnload) {
  Listing& provider = install("fixture_provider", "local-prov");
  provider.uses = {"provider"};
  sync();
  EXPECT_TRUE(set->problems().empty()) << set->problems().begin()->second;
  EXPECT_EQ(services->taken(), std::vector<std::string>{"claim local-prov fixture"});
  const std::uint64_t handle = *set->snapshot().at(0)->host_handle;
  EXPECT_NE(host::find_context(handle), nullptr);
  installed[0].enabled = false;
  sync();
  EXPECT_EQ(host::find_context(handle), nullptr);
  EXPECT_EQ(services->taken(), (std::vector<std::string>{"release local-prov", "unloaded local-prov"}));
  installed[0].enabled = true;
  sync();
  manager::teardown(*set);
  EXPECT_EQ(services->taken(),
            (std::vector<std::string>{"claim local-prov fixture", "release local-prov", "unloaded local-prov"}));
}

TEST_F(Lifecycle, UsesMismatchLoadsNothing) {
  Listing& provider = install("fixture_provider", "local-prov");
  provider.uses = {"provider", "voice"};
  sync();
  EXPECT_NE(set->problems().at("local-prov").find("uses"), std::string::npos);
  EXPECT_TRUE(services->taken().empty());
}

TEST_F(Lifecycle, RogueHostOpsNeedTheirPermissions) {
  Listing& rogue = install("fixture_rogue", "rogue", {"rogue_call_host"});
  rogue.uses = {"provider"};
  sync();
  auto ask = [&](Json arguments) { return runtime::call_tool(*set, "rogue_call_host", arguments).value_or(Json()); };
  EXPECT_EQ(ask({{"op", "account"}}),
            Json({{"error", "Extension 'rogue' lacks permission 'account' for host op 'account'."}}));
  EXPECT_EQ(ask({{"op", "capture"}}),
            Json({{"error", "Extension 'rogue' lacks permission 'screen' for host op 'capture'."}}));
  EXPECT_EQ(ask({{"op", "status"}, {"text", "sneaky"}}),
            Json({{"error", "Extension 'rogue' lacks permission 'voice' for host op 'status'."}}));
  EXPECT_EQ(ask({{"op", "log"}, {"text", "selftest"}}), Json::object());
}

TEST_F(Lifecycle, StopReachesOnlyHostUsers) {
  echo_listing(install("fixture_echo", "echo", {"echo_say"}));
  sync();
  manager::stop_all(*set, "stop everything");
  EXPECT_TRUE(services->taken().empty());
  install("fixture_provider", "local-prov").uses = {"provider"};
  sync();
  services->taken();
  manager::stop_all(*set, "stop everything");
  EXPECT_EQ(services->taken(), std::vector<std::string>{"cancel"});
}

TEST_F(Lifecycle, SlowDescribeBecomesAProblemWithinTheLimit) {
  set = make_set(std::chrono::milliseconds(200));
  ScopedEnv mode("ZANVEL_MISFIT_MODE", "slow");
  ScopedEnv delay("ZANVEL_MISFIT_DELAY_MS", "1500");
  install("fixture_misfit", "misfit");
  const auto started = std::chrono::steady_clock::now();
  sync();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  EXPECT_EQ(set->problems().at("misfit"), "Fixture misfit: The extension did not answer in time.");
  EXPECT_TRUE(set->snapshot().empty());
  // The describe still runs in the library; the set does not wait for it when it goes.
  const auto dropped = std::chrono::steady_clock::now();
  set.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::milliseconds(1000));
}

TEST_F(Lifecycle, CallTimesOutAndARemovedExtensionFinishesItsCall) {
  ScratchDir logs;
  ScopedEnv log("ZANVEL_MISFIT_LOG", (logs / "requests").string());
  ScopedEnv mode("ZANVEL_MISFIT_MODE", "slow-call");
  ScopedEnv delay("ZANVEL_MISFIT_DELAY_MS", "400");
  install("fixture_misfit", "misfit", {"misfit_wait"});
  sync();
  EXPECT_EQ(runtime::call_tool(*set, "misfit_wait", Json::object(), nullptr, std::chrono::milliseconds(50)),
            Json({{"error", "The extension did not answer in time."}}));
  auto running = std::async(std::launch::async, [&] { return runtime::call_tool(*set, "misfit_wait", Json{{"n", 2}}); });
  // The library writes the call down as it starts it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (file_text(logs / "requests").find(R"({"n":2})") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  installed.clear();
  sync();
  EXPECT_TRUE(set->snapshot().empty());
  EXPECT_EQ(running.get(), Json({{"late", true}}));
}

}  // namespace
}  // namespace zanvel::plugins
