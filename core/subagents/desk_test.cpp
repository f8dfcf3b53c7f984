#include "core/subagents/desk.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/subagents/command_line.h"
#include "core/subagents/selftest_mock.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents::desk {
namespace {

namespace fs = std::filesystem;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;

DeskOutput ok(std::string out) { return {std::move(out), "", 0, true}; }
DeskOutput fail(std::string err, std::string out = "") { return {std::move(out), std::move(err), 1, false}; }

TEST(DeskResolve, PrefersTheInstalledAppThenTheCheckout) {
  ScratchDir home;
  ScopedEnv env("HOME", home.path().string());
  // Nothing installed, no checkout at the default place.
  EXPECT_FALSE(resolve(nullptr));
  home.write("projects/zanvel-chat/apps/server/dist/bin.mjs", "");
  auto checkout = resolve(nullptr);
  ASSERT_TRUE(checkout);
  EXPECT_EQ(checkout->command,
            (std::vector<std::string>{"node", (home / "projects/zanvel-chat/apps/server/dist/bin.mjs").string()}));
  EXPECT_EQ(checkout->launch[1], (home / "projects/zanvel-chat/apps/desktop/scripts/start-electron.mjs").string());
  EXPECT_EQ(checkout->env.at("ZANVEL_CHAT_HOME"), (home / ".zanvel-agents").string());
  EXPECT_FALSE(checkout->env.contains("ELECTRON_RUN_AS_NODE"));
  EXPECT_EQ(checkout->runner->describe(), "ProcessCommandRunner");

  // A program without an archive beside it is no install.
  home.write(".local/lib/zanvel-agents/zanvel-agents-chat", "");
  EXPECT_EQ(resolve(nullptr)->command.front(), "node");
  // The second archive name counts; a folder named like the archive counts only with the entry in it.
  home.write(".local/lib/zanvel-agents/resources/app.asar", "");
  home.folder(".local/lib/zanvel-agents/resources/server.asar");
  auto installed = resolve(nullptr);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->command[0], (home / ".local/lib/zanvel-agents/zanvel-agents-chat").string());
  EXPECT_EQ(installed->command[1], (home / ".local/lib/zanvel-agents/resources/app.asar/apps/server/dist/bin.mjs").string());
  EXPECT_EQ(installed->env.at("ELECTRON_RUN_AS_NODE"), "1");
  // The first program name wins when both are there.
  home.write(".local/lib/zanvel-agents/zanvel-chat", "");
  EXPECT_EQ(resolve(nullptr)->command[0], (home / ".local/lib/zanvel-agents/zanvel-chat").string());
}

TEST(DeskResolve, ExpandsOnlyTheHomeForms) {
  ScratchDir home;
  ScopedEnv env("HOME", home.path().string());
  const std::pair<const char*, fs::path> cases[] = {
      {" ~ ", home.path()}, {"~/a/b", home / "a/b"}, {"~\\x", home / "x"}, {"~user/x", "~user/x"},
      {"", ""},             {"  /abs ", "/abs"},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(expand_home(text), path) << text;
}

TEST(DeskCommands, EmptyCommandIsNotInstalledWithoutAProcess) {
  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  ZanvelAgents desk;
  auto out = runtime::testing::run_bounded(**created, run(desk, std::chrono::seconds(1), {"thread", "list"}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->standard_error, kNotInstalled);
  EXPECT_EQ(out->code, -1);
  EXPECT_FALSE(out->success);
}

TEST(DeskCommands, StartsTheAppWhenNoServerRunsAndWaitsForReadiness) {
  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  auto mock = selftest_mock::new_state("/p");
  mock->down = true;
  ZanvelAgents desk = selftest_mock::mock_desk(mock);
  auto started = runtime::testing::run_bounded(**created, ensure_started(desk));
  ASSERT_TRUE(started);
  EXPECT_TRUE(*started);
  EXPECT_EQ(selftest_mock::calls_text(*mock), "launch\nthread providers --json");

  mock->down = true;
  desk.ready_attempts = 0;
  EXPECT_FALSE(*runtime::testing::run_bounded(**created, ensure_started(desk)));
  // A failure that does not say "No running" opens nothing.
  selftest_mock::clear_calls(*mock);
  mock->down = false;
  EXPECT_TRUE(*runtime::testing::run_bounded(**created, ensure_started(desk)));
  EXPECT_EQ(selftest_mock::calls_text(*mock), "thread list --json");
}

TEST(DeskCommands, UnknownProjectIsAddedOnceAndStartRetried) {
  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  auto mock = selftest_mock::new_state("/p");
  ZanvelAgents desk = selftest_mock::mock_desk(mock);
  auto open = runtime::testing::run_bounded(**created, open_thread(desk, {"start", "/work/x", "goal"}));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->thread_id, "t1");
  EXPECT_EQ(open->run_id, "r1");
  EXPECT_EQ(selftest_mock::calls_text(*mock),
            "thread start --json -- /work/x goal\nproject add /work/x\nthread start --json -- /work/x goal");
  // Not a start: no retry, and the failure text comes back.
  selftest_mock::clear_added(*mock);
  mock->down = true;
  auto refused = runtime::testing::run_bounded(**created, open_thread(desk, {"send", "t1", "x"}));
  EXPECT_NE(refused->error.find("No running"), std::string::npos);
}

struct ReadCase {
  const char* name;
  DeskOutput output;
  std::optional<std::string> state;  // none: no reading
  std::string progress = {};
  std::string text = {};
  bool app_closed = false;
};

class ThreadReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ThreadReads, ReadsTheThreadState) {
  auto read = parse_thread_read(GetParam().output);
  ASSERT_EQ(read.reading.has_value(), GetParam().state.has_value());
  if (read.reading) {
    EXPECT_EQ(read.reading->state, *GetParam().state);
    EXPECT_EQ(read.reading->text, GetParam().text);
  }
  EXPECT_EQ(read.progress, GetParam().progress);
  EXPECT_EQ(read.app_closed, GetParam().app_closed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadReads,
    ::testing::Values(
        ReadCase{"running_with_tasks",
                 ok(R"({"thread":{"status":"running","pendingBackgroundTasks":[{"description":"tests"},{"kind":"build"},)"
                    R"({"description":5,"kind":"skipped"}]}})"),
                 std::nullopt, "Waiting on tests, build"},
        ReadCase{"completed_with_tasks",
                 ok(R"({"thread":{"status":"completed","pendingBackgroundTasks":[{"kind":"lint"}]}})"), std::nullopt,
                 "Waiting on lint"},
        ReadCase{"running_with_request",
                 ok(R"({"thread":{"status":"running"},"pendingRequests":[{"requestId":"r"}]})"), "waiting", ""},
        ReadCase{"completed_other_run",
                 ok(R"({"thread":{"status":"completed","latestRunId":"r2"},"messages":[{"role":"assistant",)"
                    R"("runId":"r1","text":"old"}]})"),
                 "completed", "old", ""},
        ReadCase{"completed_latest_run",
                 ok(R"({"thread":{"status":"completed","latestRunId":"r2"},"messages":[{"role":"assistant","runId":)"
                    R"("r2","text":"new"},{"role":"assistant","runId":"r1","text":"old"}]})"),
                 "completed", "old", "new"},
        ReadCase{"failed_status_read_whatever_exit",
                 DeskOutput{R"({"thread":{"status":"failed"},"error":"boom"})", "", 3, false}, "failed", ""},
        ReadCase{"trailing_text", ok(R"({"thread":{"status":"completed"}} x)"), std::nullopt, ""},
        ReadCase{"no_server", fail("No running Zanvel Agents Chat server"), "failed", "", "", true},
        ReadCase{"other_failure", fail("boom"), std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadReadsRequests, PendingRequestWithoutQuestionsAsksForApproval) {
  auto read = parse_thread_read(ok(R"({"thread":{"status":"running"},"pendingRequests":[{"requestId":"q9"}]})"));
  ASSERT_TRUE(read.reading);
  EXPECT_TRUE(read.reading->approval);
  EXPECT_EQ(read.reading->request_id, "q9");
  ASSERT_EQ(read.reading->questions.size(), 1u);
  EXPECT_EQ(read.reading->questions[0].id, "decision");
  EXPECT_EQ(read.reading->questions[0].question, "The agent asks for permission.");
  EXPECT_EQ(read.reading->questions[0].options.size(), 2u);
  auto mock = parse_thread_read(ok(selftest_mock::thread_json("asked")));
  ASSERT_TRUE(mock.reading);
  EXPECT_FALSE(mock.reading->approval);
  EXPECT_EQ(mock.reading->questions.at(0).options.at(1).label, "Cache");
}

TEST(DeskParse, ProjectsOpensAndMessages) {
  auto projects = parse_projects(ok(R"([{"title":"A","workspaceRoot":"/a","projectIcon":{"kind":"emoji","emoji":"x"}},)"
                                    R"({"title":"B"},{"title":"C","workspaceRoot":"/c","projectIcon":{"kind":"img",)"
                                    R"("emoji":"y"},"monogram":{"text":"C","color":1}},3])"));
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 2u);
  EXPECT_EQ((*projects)[0].emoji, "x");
  EXPECT_FALSE((*projects)[1].emoji);
  EXPECT_EQ((*projects)[1].monogram_text, "C");
  EXPECT_FALSE((*projects)[1].monogram_color);
  EXPECT_EQ(parse_projects(ok("{}")).error(), "{}");
  EXPECT_EQ(parse_projects(DeskOutput{"", " ", 0, true}).error(), "Zanvel Chat project list exited with status 0.");
  EXPECT_EQ(parse_projects(fail(" no \n", "out")).error(), "no");

  EXPECT_EQ(parse_thread_open(fail("", "")).error, "Zanvel Agents Chat gave no answer.");
  EXPECT_EQ(parse_thread_open(ok("[1]")).thread_id, "");
  EXPECT_EQ(parse_thread_open(ok("[1]")).error, "");

  std::string long_text(1500, 'a');
  auto messages = parse_messages(ok(R"({"messages":[{"role":"user","text":"  hi  "},{"role":"assistant","text":"   "},)"
                                    R"({"role":"assistant","text":")" + long_text +
                                    R"("},{"role":"assistant","text":"key AKIAIOSFODNN7EXAMPLE"},{"text":"x"}]})"));
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[0]["text"], "hi");
  EXPECT_EQ((*messages)[1]["text"].get<std::string>().size(), 1200u);
  EXPECT_EQ((*messages)[2]["text"].get<std::string>().find("AKIA"), std::string::npos);
  EXPECT_FALSE(parse_messages(ok("[]")));
}

TEST(GuardedArgs, FreeTextNeverPassesForAnOption) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {{"start", "/p", "-rf everything", "--title", "-rf everything", "--generate-title", "--provider", "vek",
        "--model", "default", "--json"},
       {"start", "--title=-rf everything", "--generate-title", "--provider=vek", "--model=default", "--json", "--",
        "/p", "-rf everything"}},
      {{"send", "t1", "--help", "--json"}, {"send", "--json", "--", "t1", "--help"}},
      {{"answer", "t1", "--request", "r", "--decision", "decline", "--feedback", "-x"},
       {"answer", "--request=r", "--decision=decline", "--feedback=-x", "--", "t1"}},
      {{"answer", "t1", "--request", "r", "--answers", "{}"}, {"answer", "t1", "--request", "r", "--answers", "{}"}},
      {{"show", "t1", "--messages", "3", "--json"}, {"show", "t1", "--messages", "3", "--json"}},
      {{"read", "t1"}, {"read", "t1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(guarded_thread_args(c.in), c.out) << c.in.front();
}

}  // namespace
}  // namespace zanvel::subagents::desk
