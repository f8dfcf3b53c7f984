// The dispatch frame with test rows: name matching, the argument reading rules, the order in
// which inputs are obtained, the table's refusals and task commands on a real runtime.
#include "app/commands/dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

namespace zanvel::commands {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

struct Rect {
  double x = 0;
  double y = 0;
};

constexpr auto describe_json(json::Tag<Rect>) {
  return json::record("Rect", json::field("x", &Rect::x), json::field("y", &Rect::y));
}

struct TestState {
  int learned = 0;
};

// Replies as they arrive, from any thread.
class ReplyLog {
 public:
  Reply sink(std::string tag) {
    return [this, tag](CommandResult result) {
      std::lock_guard lock(mutex_);
      replies_.emplace_back(tag, std::move(result));
      changed_.notify_all();
    };
  }
  // The next reply, waiting at most 10 s.
  std::optional<std::pair<std::string, CommandResult>> next() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [&] { return !replies_.empty(); })) return std::nullopt;
    auto reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, CommandResult>> replies_;
};

// Runs the command `name` with `args` on `dispatcher` and gives its one inline reply.
CommandResult call_inline(const Dispatcher& dispatcher, std::string name, Json args) {
  std::optional<CommandResult> got;
  shell::InvokeRequest request{std::move(name), std::move(args), "main"};
  bool taken = dispatcher.handle(std::move(request), [&](CommandResult result) { got = std::move(result); });
  EXPECT_TRUE(taken);
  EXPECT_TRUE(got.has_value());
  return got.value_or(std::unexpected(std::string("no reply")));
}

TEST(CommandNames, TheWireTableIsSortedUniqueAndWithinTheLengthBounds) {
  auto names = command_names();
  ASSERT_EQ(names.size(), 86u);
  std::size_t tasks = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_GE(names[i].name.size(), kShortestCommandName) << names[i].name;
    EXPECT_LE(names[i].name.size(), kLongestCommandName) << names[i].name;
    if (i > 0) {
      EXPECT_LT(names[i - 1].name, names[i].name);
    }
    if (names[i].runs == Runs::Task) ++tasks;
  }
  // The table's 23, plus the chat store and context commands, whose file work stays off the
  // window thread, the home and privacy records, which check the permissions first, and the
  // speaker test and check, which wait for the speaker to open.
  EXPECT_EQ(tasks, 31u);
  EXPECT_EQ(find_command_name("onboarding_speaker_test")->runs, Runs::Task);
  EXPECT_EQ(find_command_name("onboarding_speaker_check")->runs, Runs::Task);
  EXPECT_EQ(find_command_name("chat_tool_run")->runs, Runs::Task);
  EXPECT_EQ(find_command_name("chat_tool_label")->runs, Runs::Inline);
  EXPECT_EQ(find_command_name("chat_store_write")->runs, Runs::Task);
  EXPECT_EQ(find_command_name("writer_cancel")->runs, Runs::Task);
}

TEST(CommandTable, TheBuiltTableHoldsOnlySoundRows) {
  auto table = build_command_table();
  EXPECT_EQ(table->faults(), std::vector<std::string>{});
  for (const CommandName& name : command_names()) {
    const CommandRow* row = table->find(name.name);
    if (row != nullptr) {
      EXPECT_EQ(row->runs, name.runs) << name.name;
    }
  }
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states_.manage(std::make_shared<TestState>());
    auto table = std::make_shared<CommandTable>();
    table->add_inline(
        "chat_learn",
        [](std::shared_ptr<TestState> state, std::string user, std::string assistant,
           std::vector<std::string> actions) -> CommandResult {
          ++state->learned;
          return Json{{"user", user}, {"assistant", assistant}, {"actions", actions}};
        },
        State<TestState>{"chat"}, Arg<std::string>{"user"}, Arg<std::string>{"assistant"},
        Arg<std::vector<std::string>>{"actions"});
    table->add_inline(
        "dashboard_memory_get",
        [](std::optional<std::string> query) -> CommandResult { return query ? Json(*query) : Json(nullptr); },
        Arg<std::optional<std::string>>{"query"});
    table->add_inline(
        "dashboard_privacy_pause_capture",
        [](std::optional<std::int64_t> minutes) -> CommandResult { return minutes ? Json(*minutes) : Json(nullptr); },
        Arg<std::optional<std::int64_t>>{"minutes"});
    table->add_inline(
        "dashboard_agents_update",
        [](std::optional<std::string> desk, std::optional<double> idle) -> CommandResult {
          return Json{{"desk", desk ? Json(*desk) : Json(nullptr)}, {"idle", idle ? Json(*idle) : Json(nullptr)}};
        },
        Arg<std::optional<std::string>>{"deskPath"}, Arg<std::optional<double>>{"idleThresholdSeconds"});
    table->add_inline(
        "dashboard_privacy_set_startup",
        [](std::optional<bool> login, std::optional<bool> dock) -> CommandResult {
          return Json{{"login", login ? Json(*login) : Json(nullptr)}, {"dock", dock ? Json(*dock) : Json(nullptr)}};
        },
        Arg<std::optional<bool>>{"launchAtLogin"}, Arg<std::optional<bool>>{"showInDock"});
    table->add_inline(
        "chat_tool_label",
        [](std::shared_ptr<TestState>, std::string name, Json args) -> CommandResult {
          return Json{{"name", name}, {"args", args}};
        },
        State<TestState>{"chat"}, Arg<std::string>{"name"}, Arg<Json>{"args"});
    table->add_inline(
        "set_interactive",
        [](std::vector<Rect> rects) -> CommandResult { return json::to_json(rects); },
        Arg<std::vector<Rect>>{"rects"});
    table->add_inline(
        "dashboard_store_set_enabled",
        [](std::string id, bool enabled) -> CommandResult { return Json{{"id", id}, {"enabled", enabled}}; },
        Arg<std::string>{"id"}, Arg<bool>{"enabled"});
    table->add_inline(
        "dashboard_help_action", [](shell::Shell&, std::string) -> CommandResult { return nullptr; }, App{},
        Arg<std::string>{"action"});
    table->add_inline(
        "island_get_env", [](std::shared_ptr<shell::Window>) -> CommandResult { return nullptr; }, CallingWindow{});
    ASSERT_TRUE(table->faults().empty()) << table->faults().front();
    dispatcher_ = std::make_unique<Dispatcher>(table, CoreHandles{&states_, nullptr, nullptr});
  }

  int learned() { return states_.get<TestState>()->learned; }

  shell::ManagedStates states_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(DispatchTest, OnlyTheExactNameIsRecognised) {
  const char* unmatched[] = {"Chat_learn", "chat_learn ", "chat_lear", " chat_learn", "CHAT_LEARN", "",
                             "chat_learn_and_more_than_forty_one_bytes_long", "chat_store_load"};
  for (const char* name : unmatched) {
    bool replied = false;
    shell::InvokeRequest request{name, Json{{"user", "u"}, {"assistant", "a"}, {"actions", Json::array()}}, "main"};
    EXPECT_FALSE(dispatcher_->handle(std::move(request), [&](CommandResult) { replied = true; })) << name;
    EXPECT_EQ(request.command, name) << "an unmatched call is left as it was";
    EXPECT_FALSE(replied) << name;
  }
  EXPECT_EQ(learned(), 0);
  auto reply = call_inline(*dispatcher_, "chat_learn",
                           Json{{"user", "u"}, {"assistant", "a"}, {"actions", {"x"}}, {"unread", {{"deep", {1}}}}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Json{{"user", "u"}, {"assistant", "a"}, {"actions", {"x"}}}));
  EXPECT_EQ(learned(), 1);
}

TEST_F(DispatchTest, AMissingRequiredKeyNamesKeyAndCommandAndTheCommandDoesNotRun) {
  auto reply = call_inline(*dispatcher_, "chat_learn", Json{{"user", "u"}, {"actions", Json::array()}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "command chat_learn: missing required argument `assistant`");
  EXPECT_EQ(learned(), 0);
}

struct ArgumentCase {
  const char* command;
  Json args;
  std::optional<Json> reply;  // none: the call fails
  const char* error_part;     // the failure names this
};

TEST_F(DispatchTest, ArgumentsReadByTheValueRules) {
  const ArgumentCase cases[] = {
      {"dashboard_memory_get", Json::object(), Json(nullptr), ""},
      {"dashboard_memory_get", Json{{"query", nullptr}}, Json(nullptr), ""},
      {"dashboard_memory_get", Json{{"query", "tea"}}, Json("tea"), ""},
      {"dashboard_memory_get", Json{{"query", 5}}, std::nullopt, "invalid argument `query`: invalid type: integer `5`"},
      {"dashboard_privacy_pause_capture", Json{{"minutes", -3}}, Json(-3), ""},
      {"dashboard_privacy_pause_capture", Json{{"minutes", nullptr}}, Json(nullptr), ""},
      {"dashboard_privacy_pause_capture", Json{{"minutes", 1.5}}, std::nullopt, "invalid argument `minutes`"},
      {"dashboard_privacy_pause_capture", Json{{"minutes", 18446744073709551615u}}, std::nullopt,
       "invalid argument `minutes`: invalid value"},
      {"dashboard_agents_update", Json{{"idleThresholdSeconds", 90}}, Json{{"desk", nullptr}, {"idle", 90.0}}, ""},
      {"dashboard_agents_update", Json{{"idleThresholdSeconds", 90.5}, {"deskPath", "/d"}},
       Json{{"desk", "/d"}, {"idle", 90.5}}, ""},
      {"dashboard_agents_update", Json{{"idleThresholdSeconds", "90"}}, std::nullopt,
       "invalid argument `idleThresholdSeconds`"},
      {"dashboard_privacy_set_startup", Json{{"launchAtLogin", false}, {"showInDock", nullptr}},
       Json{{"login", false}, {"dock", nullptr}}, ""},
      {"dashboard_privacy_set_startup", Json{{"launchAtLogin", 0}}, std::nullopt, "invalid argument `launchAtLogin`"},
      {"dashboard_store_set_enabled", Json{{"id", "a"}, {"enabled", true}}, Json{{"id", "a"}, {"enabled", true}}, ""},
      {"dashboard_store_set_enabled", Json{{"id", "a"}, {"enabled", nullptr}}, std::nullopt,
       "invalid argument `enabled`"},
      {"dashboard_store_set_enabled", Json{{"id", nullptr}, {"enabled", true}}, std::nullopt, "invalid argument `id`"},
      {"chat_learn", Json{{"user", "u"}, {"assistant", "a"}, {"actions", {"x", 2}}}, std::nullopt,
       "invalid argument `actions`"},
      {"chat_tool_label", Json{{"name", "n"}, {"args", nullptr}}, Json{{"name", "n"}, {"args", nullptr}}, ""},
      {"chat_tool_label", Json{{"name", "n"}, {"args", {{"b", 1}, {"a", {2}}}}},
       Json{{"name", "n"}, {"args", {{"b", 1}, {"a", {2}}}}}, ""},
      {"chat_tool_label", Json{{"name", "n"}}, std::nullopt, "missing required argument `args`"},
      {"set_interactive", Json{{"rects", {{{"x", 1}, {"y", 2.5}}, {3, 4}}}},
       Json{{{"x", 1.0}, {"y", 2.5}}, {{"x", 3.0}, {"y", 4.0}}}, ""},
      {"set_interactive", Json{{"rects", {{{"x", 1}}}}}, std::nullopt, "invalid argument `rects`: missing field `y`"},
      {"set_interactive", Json{{"rects", {{{"x", 1}, {"y", "2"}}}}}, std::nullopt, "invalid type: string \"2\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " " << c.args.dump());
    auto reply = call_inline(*dispatcher_, c.command, c.args);
    if (c.reply) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(*reply, *c.reply);
    } else {
      ASSERT_FALSE(reply) << reply->dump();
      EXPECT_NE(reply.error().find(fmt::format("command {}:", c.command)), std::string::npos) << reply.error();
      EXPECT_NE(reply.error().find(c.error_part), std::string::npos) << reply.error();
    }
  }
}

TEST_F(DispatchTest, ArgumentsThatAreNoObjectReadAsAllKeysMissing) {
  for (const Json& args : {Json::array({1, 2}), Json("text"), Json(nullptr), Json(7)}) {
    SCOPED_TRACE(args.dump());
    auto optional_only = call_inline(*dispatcher_, "dashboard_agents_update", args);
    ASSERT_TRUE(optional_only) << optional_only.error();
    EXPECT_EQ(*optional_only, (Json{{"desk", nullptr}, {"idle", nullptr}}));
    auto required = call_inline(*dispatcher_, "dashboard_store_set_enabled", args);
    ASSERT_FALSE(required);
    EXPECT_EQ(required.error(), "command dashboard_store_set_enabled: missing required argument `id`");
  }
}

TEST_F(DispatchTest, CoreInputsComeFirstAndAMissingOneNamesItsParameter) {
  shell::ManagedStates empty;
  auto table = std::make_shared<CommandTable>();
  bool ran = false;
  table->add_inline(
      "chat_consolidate",
      [&](std::shared_ptr<TestState>, std::string) -> CommandResult {
        ran = true;
        return nullptr;
      },
      State<TestState>{"chat"}, Arg<std::string>{"transcript"});
  for (shell::ManagedStates* states : {&empty, static_cast<shell::ManagedStates*>(nullptr)}) {
    Dispatcher dispatcher(table, CoreHandles{states, nullptr, nullptr});
    auto reply = call_inline(dispatcher, "chat_consolidate", Json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "command chat_consolidate: core state `chat` is not registered");
  }
  EXPECT_FALSE(ran);
}

TEST_F(DispatchTest, AppAndWindowInputsFailClearlyWithoutAnApplication) {
  auto help = call_inline(*dispatcher_, "dashboard_help_action", Json{{"action", "quit"}});
  ASSERT_FALSE(help);
  EXPECT_EQ(help.error(), "command dashboard_help_action: the application is not running");
  auto env = call_inline(*dispatcher_, "island_get_env", Json::object());
  ASSERT_FALSE(env);
  EXPECT_EQ(env.error(), "command island_get_env: the application is not running");
}

TEST(CommandTable, RefusesRowsOutsideTheWireTable) {
  CommandTable table;
  auto none = []() -> CommandResult { return nullptr; };
  auto none_task = []() -> asio::awaitable<CommandResult> { co_return nullptr; };
  table.add_inline("chat_lern", none);
  table.add_inline("chat_tool_run", none);
  table.add_task("chat_tool_label", none_task);
  table.add_inline("chat_tool_label", none);
  table.add_inline("chat_tool_label", none);
  table.add_task("chat_tool_run", none_task);
  EXPECT_EQ(table.faults(), (std::vector<std::string>{"no command is named chat_lern",
                                                      "command chat_tool_run runs a task, not inline",
                                                      "command chat_tool_label runs inline, not a task",
                                                      "command chat_tool_label is added twice"}));
  EXPECT_EQ(table.size(), 2u);
  EXPECT_NE(table.find("chat_tool_label"), nullptr);
  EXPECT_EQ(table.find("chat_tool_label")->runs, Runs::Inline);
  EXPECT_EQ(table.find("chat_lern"), nullptr);
}

class TaskDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto runtime = runtime::Runtime::create({2, 2});
    ASSERT_TRUE(runtime);
    runtime_ = std::move(*runtime);
    states_.manage(std::make_shared<TestState>());
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
  }

  std::unique_ptr<runtime::Runtime> runtime_;
  shell::ManagedStates states_;
  ReplyLog log_;
};

// A task command that waits for `gate` on the blocking pool before it replies its own name.
auto gated_task(runtime::Runtime& runtime, std::shared_future<void> gate) {
  return [&runtime, gate](std::shared_ptr<TestState>) -> asio::awaitable<CommandResult> {
    auto wait_for_gate = [gate] { return gate.wait_for(10s) == std::future_status::ready; };
    bool opened = co_await runtime.spawn_blocking(wait_for_gate);
    if (!opened) co_return std::unexpected(std::string("gate never opened"));
    co_return Json("gated");
  };
}

TEST_F(TaskDispatchTest, TaskRepliesArriveInEitherOrderAndInlineRepliesDoNotWait) {
  std::promise<void> open;
  auto table = std::make_shared<CommandTable>();
  table->add_task("dashboard_updates_check", gated_task(*runtime_, open.get_future().share()),
                  State<TestState>{"dash"});
  table->add_task(
      "dashboard_store_refresh",
      [](std::shared_ptr<TestState>, std::optional<std::string> tag) -> asio::awaitable<CommandResult> {
        co_return Json(tag.value_or("quick"));
      },
      State<TestState>{"dash"}, Arg<std::optional<std::string>>{"tag"});
  table->add_inline("dashboard_updates_get", []() -> CommandResult { return Json("inline"); });
  ASSERT_TRUE(table->faults().empty());
  Dispatcher dispatcher(table, CoreHandles{&states_, nullptr, runtime_.get()});

  shell::InvokeRequest gated{"dashboard_updates_check", Json::object(), "main"};
  ASSERT_TRUE(dispatcher.handle(std::move(gated), log_.sink("first")));
  shell::InvokeRequest quick{"dashboard_store_refresh", Json::object(), "main"};
  ASSERT_TRUE(dispatcher.handle(std::move(quick), log_.sink("second")));
  shell::InvokeRequest inline_call{"dashboard_updates_get", Json::object(), "main"};
  ASSERT_TRUE(dispatcher.handle(std::move(inline_call), log_.sink("inline")));

  std::vector<std::string> early;
  for (int i = 0; i < 2; ++i) {
    auto reply = log_.next();
    ASSERT_TRUE(reply);
    early.push_back(reply->first);
  }
  std::ranges::sort(early);
  EXPECT_EQ(early, (std::vector<std::string>{"inline", "second"}));
  open.set_value();
  auto last = log_.next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->first, "first");
  ASSERT_TRUE(last->second);
  EXPECT_EQ(last->second.value(), Json("gated"));
}

TEST_F(TaskDispatchTest, TaskInputsFailAndThrowsBecomeErrorReplies) {
  auto table = std::make_shared<CommandTable>();
  table->add_task(
      "dashboard_account_create_token",
      [](std::shared_ptr<TestState>, std::string, bool) -> asio::awaitable<CommandResult> { co_return Json("t"); },
      State<TestState>{"dash"}, Arg<std::string>{"name"}, Arg<bool>{"write"});
  table->add_task(
      "dashboard_memory_dream",
      []() -> asio::awaitable<CommandResult> {
        throw std::runtime_error("dream broke");
        co_return nullptr;
      });
  Dispatcher dispatcher(table, CoreHandles{&states_, nullptr, runtime_.get()});
  Dispatcher stateless(table, CoreHandles{nullptr, nullptr, runtime_.get()});
  Dispatcher no_runtime(table, CoreHandles{&states_, nullptr, nullptr});

  struct TaskCase {
    const Dispatcher* dispatcher;
    const char* command;
    Json args;
    const char* error;
  };
  const TaskCase cases[] = {
      {&dispatcher, "dashboard_account_create_token", Json{{"name", "n"}},
       "command dashboard_account_create_token: missing required argument `write`"},
      {&stateless, "dashboard_account_create_token", Json{{"name", "n"}},
       "command dashboard_account_create_token: core state `dash` is not registered"},
      {&dispatcher, "dashboard_memory_dream", Json::object(), "command dashboard_memory_dream failed: dream broke"},
      {&no_runtime, "dashboard_memory_dream", Json::object(),
       "command dashboard_memory_dream: the async runtime is not running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    shell::InvokeRequest request{c.command, c.args, "main"};
    ASSERT_TRUE(c.dispatcher->handle(std::move(request), log_.sink(c.command)));
    auto reply = log_.next();
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->second);
    EXPECT_EQ(reply->second.error(), c.error);
  }
  shell::InvokeRequest good{"dashboard_account_create_token", Json{{"name", "n"}, {"write", true}}, "main"};
  ASSERT_TRUE(dispatcher.handle(std::move(good), log_.sink("good")));
  auto reply = log_.next();
  ASSERT_TRUE(reply && reply->second);
  EXPECT_EQ(reply->second.value(), Json("t"));
  EXPECT_EQ(log_.size(), 0u);
}

}  // namespace
}  // namespace zanvel::commands
