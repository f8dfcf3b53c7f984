#include "core/agent/tool_dispatch.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "core/agent/agent_doubles_for_tests.h"
#include "core/agent/shared_services.h"
#include "core/chat/memory_port.h"
#include "core/connections/services.h"
#include "core/desktop/memory_ports.h"
#include "core/runtime/testing.h"
#include "core/screen/desktop_tools.h"
#include "core/screen/screen_service.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent::tool_dispatch {
namespace {

using Json = nlohmann::json;

class RecordingMemory final : public chat::MemoryStore {
 public:
  bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                chat::MemoryShelf shelf) override {
    const std::lock_guard lock(mutex);
    stored.push_back(std::string(kind) + "|" + std::string(text) + "|" + title.value_or("-") +
                     (shelf == chat::MemoryShelf::Inbox ? "|inbox" : "|notes"));
    return true;
  }
  std::string read_core() override { return {}; }
  std::vector<std::string> recent_sessions(std::size_t) override { return {}; }
  std::vector<chat::MemoryItem> list_items() override { return {}; }
  std::string recalled_memory_block(std::string_view, std::set<std::string>&, std::size_t,
                                    chat::LinkedNotes) override {
    return {};
  }
  Json recall_activity(const std::filesystem::path&, std::string_view query, std::string_view scope,
                       std::int64_t days) override {
    return {{"query", query}, {"scope", scope}, {"days", days}};
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<chat::PassModel>, std::string, std::string,
                                                std::vector<std::string>) override {
    co_return;
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<chat::PassModel>, std::string) override {
    co_return;
  }

  std::mutex mutex;
  std::vector<std::string> stored;
};

class FakeCalendar final : public connections::CalendarService {
 public:
  Json open_day(const Json&) override { return {{"ok", true}, {"opened", "day"}}; }
  boost::asio::awaitable<Json> create_event(Json) override { co_return Json{{"ok", true}}; }
  boost::asio::awaitable<Json> mutate(std::string tool, Json) override { co_return Json{{"served", tool}}; }
};

class ToolDispatchTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    desktop_->set_windows({});
    screen_tools_ = std::make_shared<screen::ScreenTools>(
        *runtime_, std::make_shared<screen::ScreenService>(std::make_shared<desktop::MemoryScreen>(), nullptr),
        desktop_);
    input_ = std::make_shared<input_tools::InputTools>(input_tools::InputTools::Ports{.pointer = pointer_});
    services_ = std::make_shared<SharedServices>();
    services_->connections = std::make_shared<connections::ConnectionServices>();
    services_->connections->calendar = std::make_shared<FakeCalendar>();
  }

  // Everything present but the provider.
  DispatchInputs inputs(std::string name, Json args) {
    return DispatchInputs{.name = std::move(name),
                          .arguments = std::move(args),
                          .capture_geometry = input_tools::ScreenFrame{.width = 100, .height = 100, .display_id = 7},
                          .desktop = input_,
                          .screen_tools = screen_tools_,
                          .services = services_,
                          .memory = memory_,
                          .memory_folder = scratch_.path() / "memory",
                          .runtime = runtime_.get()};
  }

  Json run(DispatchInputs in) {
    auto answer = runtime::testing::run_bounded(*runtime_, dispatch(std::move(in)));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }

  static Json refused(std::string message) { return {{"message", std::move(message)}, {"status", "error"}}; }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<RecordingMemory> memory_ = std::make_shared<RecordingMemory>();
  std::shared_ptr<desktop::MemoryDesktop> desktop_ = std::make_shared<desktop::MemoryDesktop>();
  std::shared_ptr<desktop::MemoryPointer> pointer_ = std::make_shared<desktop::MemoryPointer>();
  std::shared_ptr<screen::ScreenTools> screen_tools_;
  std::shared_ptr<input_tools::InputTools> input_;
  std::shared_ptr<SharedServices> services_;
};

TEST_F(ToolDispatchTest, RoutesAndRefusals) {
  const auto without = [](auto member) {
    return [member](DispatchInputs& in) { in.*member = {}; };
  };
  const auto keep = [](DispatchInputs&) {};
  const auto no_home = [](DispatchInputs& in) { in.memory_folder = "memory"; };
  struct Case {
    std::string name;
    Json args;
    std::function<void(DispatchInputs&)> change;
    Json expected;
  } cases[] = {
      {"calendar_find", Json::object(), keep, {{"served", "calendar_find"}, {"status", "ok"}}},
      {"calendar_find", Json::object(), without(&DispatchInputs::services), refused("Unknown tool calendar_find")},
      {"draw", {{"request", "a cat"}}, keep,
       refused("Tool 'draw' is not available on this system yet (planned for M5 Screen & Lessons).")},
      {"report_issue", {{"title", "t"}, {"description", "d"}}, no_home, refused("Could not locate Zanvel home directory.")},
      {"report_issue", {{"title", " "}, {"description", "d"}}, keep, refused("Provide a short title for the issue.")},
      {"show_screen", Json::object(), without(&DispatchInputs::screen_tools),
       refused("Tool 'show_screen' is not available: no desktop backend is configured.")},
      {"click", {{"x", 1}, {"y", 1}}, without(&DispatchInputs::desktop),
       refused("Tool 'click' is not available: no input backend is configured.")},
      {"web_search", {{"query", "weather"}}, keep,
       refused("Web search needs your OpenAI API key in Account settings.")},
      {"set_reminder", {{"text", "tea"}}, no_home, refused("Could not locate Zanvel home directory.")},
      {"set_reminder", {{"text", "tea"}}, keep, refused("Provide either when or in_minutes, not both.")},
      {"pause_capture", {{"minutes", 5}}, no_home, refused("Could not locate Zanvel home directory.")},
      {"read_snapshots", {{"ids", "1"}}, no_home, refused("Could not locate Zanvel home directory.")},
      {"recall", {{"query", "tea"}}, keep, {{"days", 30}, {"query", "tea"}, {"scope", "all"}, {"status", "ok"}}},
      {"end_conversation", Json::object(), keep, refused("Unknown tool end_conversation")},
      {"look_at_screen", Json::object(), keep, refused("Unknown tool look_at_screen")},
      {"Recall", Json::object(), keep, refused("Unknown tool Recall")},
      {"", Json::object(), keep, refused("Unknown tool ")},
  };
  for (Case& c : cases) {
    DispatchInputs in = inputs(c.name, c.args);
    c.change(in);
    EXPECT_EQ(run(std::move(in)), c.expected) << c.name;
  }
}

TEST_F(ToolDispatchTest, LoadedExtensionsTakeTheirToolsBeforeTheBuiltInOnes) {
  const Json recalled = {{"days", 30}, {"query", "tea"}, {"scope", "all"}, {"status", "ok"}};
  const auto by_extension = [](const std::string& name, Json args) {
    return Json{{"arguments", std::move(args)}, {"extension", name}, {"status", "ok"}};
  };
  struct Case {
    std::string name;
    Json args;
    std::set<std::string> declared, failing;
    Json expected;
  } cases[] = {
      {"echo_say", {{"text", "hi"}}, {"echo_say"}, {}, by_extension("echo_say", {{"text", "hi"}})},
      {"recall", {{"query", "tea"}}, {"recall"}, {}, by_extension("recall", {{"query", "tea"}})},
      {"recall", {{"query", "tea"}}, {"echo_say"}, {}, recalled},
      {"recall", {{"query", "tea"}}, {"recall"}, {"recall"}, recalled},
      {"calendar_find", Json::object(), {"calendar_find"}, {}, {{"served", "calendar_find"}, {"status", "ok"}}},
      {"echo_say", Json::object(), {}, {}, refused("Unknown tool echo_say")},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<testing::RecordingExtensions>(c.declared, c.failing);
    DispatchInputs in = inputs(c.name, c.args);
    in.extensions = host;
    EXPECT_EQ(run(std::move(in)), c.expected) << c.name;
    for (const auto& call : host->calls()) {
      EXPECT_EQ(call.arguments, c.args) << c.name;
      EXPECT_FALSE(call.narrated) << c.name << ": an ordinary call carries no progress sink";
    }
  }
}

TEST_F(ToolDispatchTest, ScreenAndInputToolsRunOnTheirPorts) {
  const Json listed = run(inputs("list_open", Json::object()));
  EXPECT_EQ(listed.value("status", ""), "ok") << listed;
  EXPECT_FALSE(listed.contains("ok")) << listed;

  const Json pressed = run(inputs("press_keys", {{"keys", "ctrl+c"}}));
  EXPECT_EQ(pressed.value("status", ""), "ok") << pressed;
  const auto performed = pointer_->performed();
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0].display, 7u);  // from the capture geometry
}

TEST_F(ToolDispatchTest, RememberStoresInTheInboxUnlessGivenALink) {
  struct Case {
    Json args;
    std::optional<std::string> stored;
  } cases[] = {
      {{{"text", "likes tea"}, {"kind", ""}}, "fact|likes tea|-|inbox"},
      {{{"text", "pin"}, {"kind", "core"}, {"title", "PIN"}, {"url", ""}}, "core|pin|PIN|inbox"},
      {{{"text", "x"}, {"url", 5}}, "fact|x|-|inbox"},
      {{{"text", "page"}, {"url", "https://example.com"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    memory_->stored.clear();
    const Json answer = run(inputs("remember", c.args));
    if (c.stored) {
      EXPECT_EQ(answer, Json({{"status", "ok"}, {"stored", true}})) << c.args;
      EXPECT_EQ(memory_->stored, std::vector<std::string>{*c.stored}) << c.args;
    } else {
      EXPECT_EQ(answer.value("status", ""), "error") << c.args;
      EXPECT_TRUE(memory_->stored.empty()) << c.args;
    }
  }
}

TEST_F(ToolDispatchTest, AReportIsShownToTheBundlesConfirmerWithTheRepositoryOfTheSetting) {
  const Json report = {{"title", "Mic glitch"}, {"description", "Audio cut out"}, {"labels", "bug"}};
  const Json declined = {{"created", false}, {"message", "Cancelled: did not open a GitHub issue."}, {"status", "ok"}};
  EXPECT_EQ(run(inputs("report_issue", report)), declined) << "no confirmer: declined";

  std::ofstream(scratch_.path() / "zanvel.log") << "auth: Authorization: Bearer abc.def\n";
  settings::OverrideMap overrides{{"issueRepositoryURL", "https://github.com/acme/tool"}};
  auto settings = settings::SettingsStore::open(scratch_.path(), std::move(overrides));
  ASSERT_TRUE(settings);
  services_->settings = *settings;
  auto drafts = std::make_shared<std::vector<issue::IssueDraft>>();
  services_->issue_confirmer = [drafts](issue::IssueDraft draft) -> boost::asio::awaitable<bool> {
    drafts->push_back(std::move(draft));
    co_return false;
  };
  EXPECT_EQ(run(inputs("report_issue", report)), declined);
  ASSERT_EQ(drafts->size(), 1U);
  EXPECT_EQ(drafts->front().repository, "acme/tool");
  EXPECT_EQ(drafts->front().title, "Mic glitch");
  const std::string& body = drafts->front().body;
  EXPECT_TRUE(body.starts_with("Audio cut out\n\n### Environment")) << body;
  EXPECT_NE(body.find("Bearer [REDACTED]"), std::string::npos) << body;
  EXPECT_EQ(body.find("abc.def"), std::string::npos) << body;
}

TEST(FileLineArgument, SignedWholeNumbersBelowOneStartAtZero) {
  struct Case {
    Json args;
    std::uint64_t line;
  } cases[] = {
      {{{"from_line", -5}}, 0},
      {{{"from_line", 0}}, 0},
      {{{"from_line", 2.9}}, 2},
      {{{"from_line", 0.5}}, 0},
      {{{"from_line", 12}}, 12},
      {{{"from_line", "3"}}, 0},
      {{{"from_line", std::nan("")}}, 0},
      {{{"from_line", 1e300}}, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {{{"from_line", std::numeric_limits<std::uint64_t>::max()}},
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {Json::object(), 0},
      {Json::array({1}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(file_line_argument(c.args), c.line) << c.args.dump();
}

TEST(HomeFromPath, ParentOfTheMemoryFolderMadeToExist) {
  util::testing::ScratchDir scratch;
  const auto home = home_from_path(scratch.path() / "new-home" / "memory");
  ASSERT_TRUE(home);
  EXPECT_EQ(*home, scratch.path() / "new-home");
  EXPECT_TRUE(std::filesystem::is_directory(*home));
  EXPECT_FALSE(home_from_path("memory"));
  EXPECT_FALSE(home_from_path(""));
  std::ofstream(scratch.path() / "file") << "x";
  EXPECT_FALSE(home_from_path(scratch.path() / "file" / "memory"));
}

TEST(ScreenshotResponse, MarksOnlyTheLastResponse) {
  const auto record = [](std::string id, std::string name) {
    return Json{{"id", std::move(id)}, {"name", std::move(name)}, {"response", {{"status", "ok"}}}};
  };
  std::vector<Json> looked = {record("1", "click"), record("2", "look_at_screen")};
  screenshot_response(looked);
  EXPECT_EQ(looked[0], record("1", "click"));
  EXPECT_EQ(looked[1]["response"], Json({{"screen", kNoScreenshotNote}, {"status", "error"}}));

  std::vector<Json> clicked = {record("1", "look_at_screen"), record("2", "click")};
  screenshot_response(clicked);
  EXPECT_EQ(clicked[0], record("1", "look_at_screen"));
  EXPECT_EQ(clicked[1]["response"], Json({{"screen", kNoScreenshotNote}, {"status", "ok"}}));

  for (std::vector<Json> unchanged : {std::vector<Json>{}, std::vector<Json>{Json::object()},
                                      std::vector<Json>{Json{{"name", "look_at_screen"}, {"response", "text"}}}}) {
    const std::vector<Json> before = unchanged;
    screenshot_response(unchanged);
    EXPECT_EQ(unchanged, before);
  }
}

TEST_F(ToolDispatchTest, ReminderToolsKeepTheirRemindersInTheHomeFolder) {
  const Json set = run(inputs("set_reminder", {{"text", " tea "}, {"in_minutes", 30}}));
  ASSERT_EQ(set.value("status", ""), "ok") << set;
  const Json listed = run(inputs("list_reminders", Json::object()));
  ASSERT_EQ(listed["reminders"].size(), 1u) << listed;
  EXPECT_EQ(listed["reminders"][0]["text"], "tea");
  EXPECT_EQ(listed["reminders"][0]["id"], set["id"]);
  EXPECT_TRUE(std::filesystem::exists(scratch_.path() / "proactive.json"));
}

}  // namespace
}  // namespace zanvel::agent::tool_dispatch
