// The stores of a home after one open of a state file fails (a disk hiccup, a full descriptor
// table): nothing is captured on a guess and no file the user wrote is replaced.

#include <cerrno>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/capture/service.h"
#include "core/capture/settings.h"
#include "core/capture/store.h"
#include "core/memory/dream.h"
#include "core/memory/repo.h"
#include "core/memory/selftest.h"
#include "core/memory/sessions.h"
#include "core/memory/store.h"
#include "core/runtime/testing.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"
#include "core/util/wall_clock.h"

namespace zanvel {
namespace {

namespace fs = std::filesystem;
using util::testing::file_text;
using util::testing::names_in;

// Signal's chat, always in front.
class SignalInFront final : public desktop::ActivityPort {
 public:
  desktop::UserPresence presence() override { return {}; }
  desktop::PortResult<std::optional<desktop::ForegroundSnapshot>> foreground() override {
    return desktop::ForegroundSnapshot{.app_id = "signal", .app_name = "Signal", .title = "Chat", .text = "private"};
  }
};

// Answers every request with the same actions.
class FixedModel final : public memory::MemoryModel {
 public:
  explicit FixedModel(nlohmann::json actions) : actions_(std::move(actions)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string,
                                                                                      nlohmann::json) override {
    co_return memory::selftest::stub_reply(actions_);
  }

 private:
  nlohmann::json actions_;
};

class FailedReadTest : public runtime::testing::RuntimeFixture {
 protected:
  struct Home {
    util::testing::ScratchDir scratch;
    fs::path path() const { return scratch.path(); }
    fs::path memory() const { return scratch / "memory"; }
    std::shared_ptr<memory::MemoryStore> store;
    memory::MemoryStore& memory_store() {
      if (!store) store = memory::repo::open_memory_store(path());
      return *store;
    }
  };

  struct Row {
    const char* name;
    std::function<void(Home&)> set_up;
    std::function<fs::path(const Home&)> failing;  // the file whose next open fails
    std::function<bool(Home&)> act;                // whether the step reported success
    std::function<void(Home&)> check = [](Home&) {};
    bool made_by_the_step = false;  // the file is not there before the step
  };

  bool dream(Home& home, const nlohmann::json& actions) {
    FixedModel model(actions);
    const auto changed =
        runtime::testing::run_bounded(*runtime_, memory::passes::run_dream(home.memory_store(), model, true));
    EXPECT_TRUE(changed) << changed.error();
    return changed.value_or(false);
  }

  static std::string today() { return memory::passes::local_date(util::unix_now()); }
};

TEST_F(FailedReadTest, NoStoreCapturesOnAGuessOrReplacesTheFileItCouldNotRead) {
  const capture::CaptureSettings private_settings{{"Signal"}, capture::kPausedForever};
  const Row rows[] = {
      {"a capture pass while paused and ignoring Signal",
       [&](Home& home) { ASSERT_TRUE(capture::settings::save(private_settings, home.path())); },
       [](const Home& home) { return capture::settings::file_of(home.path()); },
       [](Home& home) {
         auto store = capture::store::open(home.path()).value();
         auto service = capture::CaptureService::create(
             {.home = home.path(), .store = store, .port = std::make_shared<SignalInFront>()});
         service->tick(capture::wall_seconds());
         service->tick(capture::wall_seconds());
         return !capture::store::query_rows(*store, "SELECT snapshot_id FROM snapshots").empty();
       }},
      {"pause_capture",
       [&](Home& home) { ASSERT_TRUE(capture::settings::save({{"Signal"}, {}}, home.path())); },
       [](const Home& home) { return capture::settings::file_of(home.path()); },
       [](Home& home) {
         const auto reply = capture::settings::pause_tool(home.path(), {{"minutes", 5}});
         EXPECT_EQ(reply, nlohmann::json({{"error", "Could not persist capture settings."}}));
         return reply.contains("paused");
       }},
      {"remembering a core fact",
       [](Home& home) { memory::store::save_core(home.memory_store(), "- likes tea\n- lives in Porto"); },
       [](const Home& home) { return home.memory() / "core.md"; },
       [](Home& home) { return memory::store::remember(home.memory_store(), "core", "drinks coffee", {}, false); }},
      {"saving core memory",
       [](Home& home) { memory::store::save_core(home.memory_store(), "- likes tea"); },
       [](const Home& home) { return home.memory() / "core.md"; },
       [](Home& home) { return memory::store::write_core_if_changed(home.memory() / "core.md", "- only this"); }},
      {"a session summary",
       [](Home& home) {
         ASSERT_TRUE(memory::passes::append_session_summary(home.memory() / "sessions", "planned the trip",
                                                            util::unix_now()));
       },
       [](const Home& home) { return home.memory() / "sessions" / (today() + ".md"); },
       [](Home& home) {
         return memory::passes::append_session_summary(home.memory() / "sessions", "booked the train",
                                                       util::unix_now());
       }},
      {"a dream pass archiving notes",
       [](Home& home) {
         home.memory_store();
         home.scratch.write("memory/ARCHIVE.md", "# Archive\n- 2026-01-01 (notes/old.md): Old \u2014 kept\n");
         home.scratch.write("memory/notes/a.md", memory::store::render_note("fact", "A", 100, "alpha", {}));
         home.scratch.write("memory/inbox/i.md", memory::store::render_note("fact", "I", 100, "inbox", {}));
       },
       [](const Home& home) { return home.memory() / "ARCHIVE.md"; },
       [&](Home& home) { return dream(home, {{"archive", {{{"id", "notes/a.md"}}}}}); },
       [](Home& home) {
         EXPECT_TRUE(fs::exists(home.memory() / "notes/a.md"));
         EXPECT_TRUE(fs::exists(home.memory() / "inbox/i.md"));
       }},
      {"a dream pass rewriting core memory",
       [](Home& home) { memory::store::save_core(home.memory_store(), "- likes tea"); },
       [](const Home& home) { return home.memory() / "core.md"; },
       [&](Home& home) { return dream(home, {{"core", "- only this"}}); }},
      {"a dream pass stamping its state",
       [](Home& home) {
         home.memory_store();
         home.scratch.write("memory/.dream-state.json", "{\"lastDreamAt\":12.5}");
         home.scratch.write("memory/inbox/i.md", memory::store::render_note("fact", "I", 100, "inbox", {}));
       },
       [](const Home& home) { return home.memory() / ".dream-state.json"; },
       [&](Home& home) { return dream(home, nlohmann::json::object()); },
       [](Home& home) { EXPECT_TRUE(fs::exists(home.memory() / "inbox/i.md")); }},
      {"moving the old core memory",
       [](Home& home) {
         home.scratch.write("profile.md", "likes tea\n");
         home.scratch.write("core.md", "lives in Porto\n");
       },
       [](const Home& home) { return home.path() / "core.md"; },
       [](Home& home) {
         home.memory_store();
         return fs::exists(home.memory() / "core.md");
       },
       [](Home& home) {
         home.store.reset();
         home.memory_store();
         EXPECT_EQ(file_text(home.memory() / "core.md"), "likes tea\nlives in Porto") << "the next open moves it all";
       }},
      {"the identity of a new memory repository",
       [](Home&) {},
       [](const Home& home) { return home.memory() / ".git" / "config"; },
       [](Home& home) {
         home.memory_store();
         return file_text(home.memory() / ".git/config").find("[user]") != std::string::npos;
       },
       [](Home& home) {
         EXPECT_NE(file_text(home.memory() / ".git/config").find("[core]"), std::string::npos)
             << "libgit2's own settings stay";
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Home home;
    row.set_up(home);
    const fs::path failing = row.failing(home);
    const std::string before = file_text(failing);
    ASSERT_NE(fs::exists(failing), row.made_by_the_step);
    util::testing::fail_next_open(failing, EIO);
    EXPECT_FALSE(row.act(home));
    if (!row.made_by_the_step) EXPECT_EQ(file_text(failing), before) << "the file that did not read is left as it was";
    EXPECT_EQ(names_in(failing.parent_path(), failing.filename().string() + ".bad-"), std::set<std::string>{})
        << "and not kept aside as if it held no state";
    row.check(home);
  }
}

}  // namespace
}  // namespace zanvel
