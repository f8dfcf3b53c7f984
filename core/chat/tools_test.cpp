#include "core/chat/tools.h"

#include "core/agent/shared_services.h"

#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <gtest/gtest.h>

#include "core/capture/settings.h"
#include "core/chat/memory_port.h"
#include "core/chat/run_shell.h"
#include "core/connections/services.h"
#include "core/desktop/ports.h"
#include "core/input_tools/input_tools.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

using Json = nlohmann::json;

class FakeMemory final : public MemoryStore {
 public:
  bool remember(std::string_view kind, std::string_view text, std::optional<std::string>, MemoryShelf) override {
    std::lock_guard lock(mutex);
    remembered.push_back(std::string(kind) + ":" + std::string(text));
    return true;
  }
  std::string read_core() override { return {}; }
  std::vector<std::string> recent_sessions(std::size_t) override { return {}; }
  std::vector<MemoryItem> list_items() override { return {}; }
  std::string recalled_memory_block(std::string_view text, std::set<std::string>&, std::size_t max_notes,
                                    LinkedNotes) override {
    std::lock_guard lock(mutex);
    queries.push_back(std::string(text));
    EXPECT_GT(max_notes, 0u);
    return text == "tea" ? "Recalled: likes green tea" : "";
  }
  Json recall_activity(const std::filesystem::path& home, std::string_view query, std::string_view scope,
                       std::int64_t days) override {
    std::lock_guard lock(mutex);
    queries.push_back(std::string(query));
    return {{"days", days}, {"home", home.string()}, {"scope", scope}};
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<PassModel>, std::string, std::string,
                                                std::vector<std::string>) override {
    co_return;
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<PassModel>, std::string) override { co_return; }

  std::mutex mutex;
  std::vector<std::string> queries;
  std::vector<std::string> remembered;
};

class FakeGitHub final : public connections::GitHubService {
 public:
  boost::asio::awaitable<Json> call(std::string tool, Json args) override {
    co_return Json{{"args", std::move(args)}, {"ok", true}, {"served_by", "github " + tool}};
  }
};

// Records the actions it is asked to perform, and on which thread.
class FakePointer final : public desktop::PointerPort {
 public:
  desktop::PortResult<void> perform(const desktop::PointerAction& action, std::uint32_t) override {
    std::lock_guard lock(mutex);
    actions.push_back(action);
    thread_name = current_thread_name();
    return {};
  }
  static std::string current_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
  }

  std::mutex mutex;
  std::vector<desktop::PointerAction> actions;
  std::string thread_name;
};

std::vector<std::string> names_of(const std::vector<Json>& declarations) {
  std::vector<std::string> names;
  for (const auto& entry : declarations) names.push_back(entry.value("name", std::string()));
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class ChatToolsTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    memory_ = std::make_shared<FakeMemory>();
    tools_ = make_chat_tools({.home = scratch_.path(), .memory = memory_, .runtime = runtime_.get()});
  }

  Json run(const std::shared_ptr<ChatTools>& tools, std::string name, Json args,
           std::string conversation = "chat-a") {
    auto answer = runtime::testing::run_bounded(*runtime_, tools->run(std::move(name), std::move(args),
                                                                      std::move(conversation)));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  Json run(std::string name, Json args, std::string conversation = "chat-a") {
    return run(tools_, std::move(name), std::move(args), std::move(conversation));
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<FakeMemory> memory_;
  std::shared_ptr<ChatTools> tools_;
};

TEST_F(ChatToolsTest, RefusesWhatThisSystemCannotRun) {
  const std::string planned = "is not available on this system yet (planned for ";
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"click", "Tool 'click' is not available: no input backend is configured."},
      {"press_keys", "Tool 'press_keys' is not available: no input backend is configured."},
      {"draw", "Tool 'draw' is not available on this system yet."},
      {"list_open", "Tool 'list_open' is not available on this system yet."},
      {"look_at_screen", "Tool 'look_at_screen' is not available on this system yet."},
      {"end_conversation", "Tool 'end_conversation' is not available on this system yet."},
      {"ignore_audio", "Tool 'ignore_audio' is not available on this system yet."},
      {"report_zanvel_issue", "Tool 'report_zanvel_issue' is not available on this system yet."},
      {"report_issue", "Tool 'report_issue' is not available on this system yet."},
      {"read_field", "Tool 'read_field' " + planned + "M6 Writer)."},
      {"mail_find", "Tool 'mail_find' " + planned + "Gmail)."},
      {"web_search", "Web search is not available without a configured provider."},
      {"Recall", "Unknown tool Recall"},
      {"github_read", "Unknown tool github_read"},
      {"", "Unknown tool "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.name, Json::object()), Json({{"message", c.message}, {"status", "error"}})) << c.name;
  }
}

TEST_F(ChatToolsTest, DeclaresOnlyWhatItCanRun) {
  const auto plain = names_of(tools_->declarations());
  for (const char* name : {"recall", "remember", "list_files", "read_file", "search_files", "zanvel_guide",
                           "read_snapshots", "pause_capture", "set_reminder", "list_reminders", "run_shell"}) {
    EXPECT_TRUE(has(plain, name)) << name;
  }
  for (const char* name : {"list_open", "look_at_screen", "show_screen", "click", "type_text", "draw",
                           "report_issue", "read_field", "mail_find", "github_read",
                           "hand_off_task"}) {
    EXPECT_FALSE(has(plain, name)) << name;
  }
  EXPECT_EQ(plain.back(), "run_shell");

  auto services = std::make_shared<connections::ConnectionServices>();
  services->github = std::make_shared<FakeGitHub>();
  auto connected = make_chat_tools({.home = scratch_.path(), .connections = services, .runtime = runtime_.get()});
  const auto with_github = names_of(connected->declarations());
  EXPECT_TRUE(has(with_github, "github_comment"));
  EXPECT_FALSE(has(with_github, "calendar_find"));
  EXPECT_FALSE(has(with_github, "recall"));
  EXPECT_EQ(run(connected, "github_read", {{"ref", "o/r#1"}}),
            Json({{"args", {{"ref", "o/r#1"}}}, {"served_by", "github github_read"}, {"status", "ok"}}));
}

TEST_F(ChatToolsTest, PausesCaptureThroughCaptureJson) {
  const Json paused = run("pause_capture", {{"minutes", 30}});
  EXPECT_EQ(paused.value("paused", false), true) << paused;
  const auto settings = capture::settings::load(scratch_.path()).value();
  ASSERT_TRUE(settings.paused_until);
  EXPECT_TRUE(capture::is_paused(settings, capture::wall_seconds() + 1700));
  EXPECT_EQ(run("pause_capture", {{"minutes", 0}}).value("paused", true), false);
  EXPECT_EQ(run("pause_capture", {{"minutes", -1}}).value("message", ""), "Use nonnegative whole minutes.");
}

TEST_F(ChatToolsTest, InputToolsRunOnTheBlockingPoolWhenABackEndIsThere) {
  auto pointer = std::make_shared<FakePointer>();
  input_tools::InputTools::Ports ports;
  ports.pointer = pointer;
  auto input = std::make_shared<input_tools::InputTools>(std::move(ports));
  auto tools = make_chat_tools({.home = scratch_.path(), .input = input, .runtime = runtime_.get()});
  EXPECT_TRUE(has(names_of(tools->declarations()), "type_text"));
  const Json answer = run(tools, "type_text", {{"text", "hello"}});
  EXPECT_EQ(answer["status"], "ok") << answer.dump();
  std::lock_guard lock(pointer->mutex);
  ASSERT_EQ(pointer->actions.size(), 1u);
  EXPECT_EQ(std::get<desktop::TypeTextAction>(pointer->actions[0]).text, "hello");
  EXPECT_TRUE(pointer->thread_name.starts_with("zanvel-blk")) << pointer->thread_name;
}

TEST_F(ChatToolsTest, RecallReadsItsArgumentsLeniently) {
  struct Case {
    Json args;
    std::int64_t days;
    std::string scope;
  } cases[] = {
      {{{"query", "x"}}, 30, "all"},
      {{{"query", "x"}, {"days", 0}}, 30, "all"},
      {{{"query", "x"}, {"days", -5}}, 30, "all"},
      {{{"query", "x"}, {"days", 2.5}}, 30, "all"},
      {{{"query", "x"}, {"days", "7"}}, 30, "all"},
      {{{"query", "x"}, {"days", 7}, {"scope", "  memory "}}, 7, "memory"},
  };
  for (const Case& c : cases) {
    const Json answer = run("recall", c.args);
    EXPECT_EQ(answer["days"], c.days) << c.args.dump();
    EXPECT_EQ(answer["scope"], c.scope) << c.args.dump();
    EXPECT_EQ(answer["home"], scratch_.path().string());
  }
  EXPECT_EQ(run("recall", {{"query", " tea"}, {"scope", "activity"}})["scope"], "activity");
  std::lock_guard lock(memory_->mutex);
  EXPECT_EQ(memory_->queries.back(), " tea");  // the query goes on untrimmed
}

TEST_F(ChatToolsTest, ReadSnapshotsReadsTheActivityStoreOfTheHome) {
  EXPECT_EQ(run("read_snapshots", {{"ids", "12,15"}}), Json({{"snapshots", Json::array()}, {"status", "ok"}}));
  EXPECT_EQ(run("read_snapshots", {{"ids", "none"}})["message"],
            "Pass snapshot ids from a search, for example 12,15.");
}

TEST_F(ChatToolsTest, RemembersIntoTheMemoryStore) {
  EXPECT_EQ(run("remember", {{"text", "Prefers tea"}}), Json({{"status", "ok"}, {"stored", true}}));
  std::lock_guard lock(memory_->mutex);
  EXPECT_EQ(memory_->remembered, std::vector<std::string>{"fact:Prefers tea"});
}

// Runs search_files while the one blocking thread is held; `stop` cancels the call once it waits
// for that thread, before the search starts.
Json search_held(runtime::Runtime& runtime, ChatTools& tools, const std::string& home, bool stop) {
  std::promise<void> gate;
  boost::asio::post(runtime.blocking_pool(), [held = gate.get_future().share()] { held.wait(); });
  auto strand = boost::asio::make_strand(runtime.executor());
  boost::asio::cancellation_signal signal;
  std::promise<Json> answer;
  boost::asio::co_spawn(strand, tools.run("search_files", {{"path", home}, {"query", "needle"}}, "chat-a"),
                        boost::asio::bind_cancellation_slot(signal.slot(), [&answer](std::exception_ptr, Json result) {
                          answer.set_value(std::move(result));
                        }));
  // The call runs on the strand up to its wait for the pool before this does.
  std::promise<void> emitted;
  boost::asio::post(strand, [&] {
    if (stop) signal.emit(boost::asio::cancellation_type::terminal);
    emitted.set_value();
  });
  emitted.get_future().wait();
  gate.set_value();
  auto done = answer.get_future();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return done.get();
}

TEST_F(ChatToolsTest, AStoppedCallEndsItsFileSearchAtOnce) {
  const std::string home = std::getenv("HOME");
  std::filesystem::create_directories(home + "/notes");
  std::ofstream(home + "/notes/todo.txt") << "find the needle\n";

  const Json searched = search_held(*runtime_, *tools_, home, false);
  EXPECT_NE(searched.dump().find("notes/todo.txt:1:find the needle"), std::string::npos) << searched.dump();

  const Json stopped = search_held(*runtime_, *tools_, home, true);
  EXPECT_EQ(stopped.dump().find("needle"), std::string::npos) << stopped.dump();
  EXPECT_EQ(stopped["names"], Json::array()) << stopped.dump();
  EXPECT_EQ(stopped["matches"], Json::array()) << stopped.dump();
}

TEST_F(ChatToolsTest, ReadFileStartsAtLineOneForOddLineNumbers) {
  const std::string home = std::getenv("HOME");
  std::ofstream(home + "/lines.txt") << "one\ntwo\nthree\n";
  for (const Json& from : {Json(-3), Json(2.5), Json("2"), Json(nullptr)}) {
    const Json answer = run("read_file", {{"path", home + "/lines.txt"}, {"from_line", from}});
    EXPECT_EQ(answer["status"], "ok") << answer.dump();
    EXPECT_NE(answer.dump().find("one"), std::string::npos) << from.dump();
  }
  const Json second = run("read_file", {{"path", home + "/lines.txt"}, {"from_line", 2}});
  EXPECT_EQ(second.dump().find("one"), std::string::npos) << second.dump();
  EXPECT_EQ(run("read_file", {{"path", 5}})["status"], "error");
}

TEST_F(ChatToolsTest, RunShellNeedsTheUsersYesForThatExactCommandInThatChat) {
  const std::string marker = (scratch_.path() / "ran").string();
  const std::string command = "echo hi; touch '" + marker + "'";
  const auto ran = [&] { return std::filesystem::exists(marker); };

  Json first = run("run_shell", {{"command", "  " + command + " "}});
  EXPECT_EQ(first["status"], "ok");
  EXPECT_EQ(first["confirm"], true);
  EXPECT_EQ(first["command"], command);
  EXPECT_NE(first["message"].get<std::string>().find(command), std::string::npos);
  EXPECT_FALSE(ran());

  // A repeat without a new user turn, a yes in another chat, or a yes to another command: no run.
  EXPECT_EQ(run("run_shell", {{"command", command}})["confirm"], true);
  tools_->note_user_turn("chat-b", "yes");
  EXPECT_EQ(run("run_shell", {{"command", command}})["confirm"], true);
  tools_->note_user_turn("chat-a", "yes");
  EXPECT_EQ(run("run_shell", {{"command", command + " "}, {"x", 1}}, "chat-b")["confirm"], true);
  EXPECT_FALSE(ran());

  const Json done = run("run_shell", {{"command", command}});
  EXPECT_TRUE(ran());
  EXPECT_EQ(done.dump(), R"({"exit_code":0,"status":"ok","stderr":"","stdout":"hi\n"})");
  // The yes is used up.
  EXPECT_EQ(run("run_shell", {{"command", command}})["confirm"], true);
  EXPECT_EQ(run("run_shell", {{"command", "   "}})["message"], "Command cannot be empty.");
}

TEST_F(ChatToolsTest, ReportIssueIsOfferedOnlyWithAConfirmerAndFilesWhatItApproved) {
  EXPECT_EQ(run("report_issue", {{"title", "T"}, {"description", "D"}})["status"], "error");
  auto gh_runs = std::make_shared<std::vector<std::vector<std::string>>>();
  auto approved = std::make_shared<bool>(false);
  issue::IssueReporter reporter;
  reporter.log_path = scratch_.path() / "zanvel.log";
  reporter.version = "0.1.7";
  reporter.gh = [gh_runs](std::vector<std::string> arguments) -> boost::asio::awaitable<issue::GhOutput> {
    gh_runs->push_back(std::move(arguments));
    co_return issue::GhOutput{"https://github.com/zanvel/zanvel/issues/5\n", "", 0};
  };
  auto without = make_chat_tools({.home = scratch_.path(), .issue_reporter = reporter, .runtime = runtime_.get()});
  EXPECT_FALSE(has(names_of(without->declarations()), "report_issue")) << "no confirmer: not offered";

  reporter.confirmer = [approved](issue::IssueDraft) -> boost::asio::awaitable<bool> { co_return *approved; };
  auto tools = make_chat_tools({.home = scratch_.path(), .issue_reporter = reporter, .runtime = runtime_.get()});
  EXPECT_TRUE(has(names_of(tools->declarations()), "report_issue"));
  EXPECT_EQ(run(tools, "report_issue", {{"title", "Mic glitch"}, {"description", "Audio cut out"}})["created"], false);
  EXPECT_TRUE(gh_runs->empty());
  *approved = true;
  const auto filed = run(tools, "report_issue", {{"title", "Mic glitch"}, {"description", "Audio cut out"}, {"labels", "bug"}});
  EXPECT_EQ(filed["url"], "https://github.com/zanvel/zanvel/issues/5");
  ASSERT_EQ(gh_runs->size(), 1U);
  EXPECT_EQ(gh_runs->front().back(), "bug");
}

TEST_F(ChatToolsTest, AUserTurnGoesToTheConsentCellWithItsWordsAndChat) {
  auto cell = std::make_shared<agent::CalendarTimeCell>();
  auto tools = make_chat_tools({.home = scratch_.path(), .latest_turn = cell, .runtime = runtime_.get()});
  const auto before = std::chrono::system_clock::now();
  tools->note_user_turn("chat-7", "yes, post it");
  const auto turn = cell->latest();
  EXPECT_GE(turn.when, before);
  EXPECT_EQ(turn.words, "yes, post it");
  EXPECT_EQ(turn.conversation, "chat-7");
}

TEST_F(ChatToolsTest, ReminderToolsAnswerFromTheHomeFoldersStore) {
  const Json set = run("set_reminder", {{"text", "stretch"}, {"in_minutes", 5}, {"every_minutes", 60}});
  ASSERT_EQ(set.value("status", ""), "ok") << set;
  const Json listed = run("list_reminders", Json::object());
  ASSERT_EQ(listed["reminders"].size(), 1u) << listed;
  EXPECT_EQ(listed["reminders"][0]["every_minutes"], 60);
  EXPECT_EQ(run("cancel_reminder", {{"text", "stretch"}})["cancelled"], true);
  EXPECT_EQ(run("cancel_reminder", {{"text", "stretch"}})["message"], "No matching reminder.");
}

}  // namespace
}  // namespace zanvel::chat
