#include "core/connections/dispatch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/connections/subagent_tools.h"
#include "core/util/test_scratch.h"

namespace zanvel::connections {
namespace {

namespace asio = boost::asio;

template <typename T>
T run_sync(asio::awaitable<T> task) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return future.get();
}

class FakeGitHub : public GitHubService {
 public:
  asio::awaitable<Json> call(std::string tool, Json args) override {
    co_return Json{{"github", tool}, {"args", args}};
  }
};

class FakeCalendar : public CalendarService {
 public:
  Json open_day(const Json&) override { return Json{{"calendar", "day"}}; }
  asio::awaitable<Json> create_event(Json) override { co_return Json{{"calendar", "event"}}; }
  asio::awaitable<Json> mutate(std::string tool, Json) override {
    co_return Json{{"calendar", tool}};
  }
};

class FakeBridge : public AgentBridge {
 public:
  asio::awaitable<std::optional<Json>> run(std::string tool, Json) override {
    if (tool == "ask_question") co_return std::nullopt;
    co_return Json{{"bridge", tool}};
  }
};

class FakeSubagents : public SubagentService {
 public:
  ThreadLinkTable& thread_links() override { return links; }
  std::optional<AgentsLaunch> locate_desk() override { return launch; }
  asio::awaitable<CommandOutput> run_thread_command(std::chrono::seconds, AgentsLaunch,
                                                    std::vector<std::string> args) override {
    commands.push_back(args);
    const auto it = outputs.find(args.at(2));
    co_return it == outputs.end() ? CommandOutput{} : it->second;
  }
  bool app_installed() override { return installed; }
  asio::awaitable<std::expected<std::vector<ProjectRecord>, std::string>> list_projects() override {
    co_return projects;
  }
  asio::awaitable<Json> hand_off(HandOffRequest request) override {
    handed_off = request;
    co_return Json{{"handed_off", true}};
  }
  asio::awaitable<Json> serve(Json request) override {
    served.push_back(request);
    co_return Json{{"served", true}};
  }

  ThreadLinkTable links;
  std::optional<AgentsLaunch> launch = AgentsLaunch{"zanvel-agents", {}};
  std::map<std::string, CommandOutput> outputs;
  std::vector<std::vector<std::string>> commands;
  bool installed = true;
  std::expected<std::vector<ProjectRecord>, std::string> projects = std::vector<ProjectRecord>{};
  std::optional<HandOffRequest> handed_off;
  std::vector<Json> served;
};

class FakeOpener : public LinkOpener {
 public:
  std::expected<int, std::string> open(const std::string& link) override {
    opened.push_back(link);
    return result;
  }
  std::vector<std::string> opened;
  std::expected<int, std::string> result = 0;
};

CommandOutput printed(const Json& value) { return {value.dump(), "", 0, true}; }

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : home_(tree_.folder("home")) {
    services_->github = std::make_shared<FakeGitHub>();
    services_->calendar = std::make_shared<FakeCalendar>();
    services_->bridge = std::make_shared<FakeBridge>();
    services_->subagents = subagents_;
    services_->opener = opener_;
    services_->file_guard =
        std::make_shared<files::HomeGuard>(home_, std::vector<std::filesystem::path>{});
  }

  std::optional<Json> call(const std::string& name, Json args = Json::object()) {
    return run_sync(dispatch(name, std::move(args), services_));
  }

  util::testing::ScratchDir tree_;
  std::filesystem::path home_;
  std::shared_ptr<FakeSubagents> subagents_ = std::make_shared<FakeSubagents>();
  std::shared_ptr<FakeOpener> opener_ = std::make_shared<FakeOpener>();
  std::shared_ptr<ConnectionServices> services_ = std::make_shared<ConnectionServices>();
};

TEST_F(DispatchTest, RoutesByExactName) {
  EXPECT_EQ(call("github_read", Json{{"ref", "a/b#1"}}),
            Json({{"github", "github_read"}, {"args", {{"ref", "a/b#1"}}}}));
  EXPECT_EQ(call("calendar_day"), Json({{"calendar", "day"}}));
  EXPECT_EQ(call("calendar_event"), Json({{"calendar", "event"}}));
  EXPECT_EQ(call("calendar_delete"), Json({{"calendar", "calendar_delete"}}));
  EXPECT_EQ(call("agent_stop"), Json({{"bridge", "agent_stop"}}));
  EXPECT_EQ(call("ask_question"), std::nullopt);
  for (const char* name : {"GitHub_read", "github_read ", "list_files", "", "calendar"}) {
    EXPECT_EQ(call(name), std::nullopt) << name;
  }
}

TEST_F(DispatchTest, AbsentServicesAnswerNothing) {
  services_->subagents = nullptr;
  for (const char* name :
       {"list_projects", "hand_off_task", "open_agent_thread", "list_agent_threads",
        "zanvel_agents_tasks", "zanvel_agents_reply", "zanvel_agents_answer"}) {
    EXPECT_EQ(call(name), std::nullopt) << name;
  }
  EXPECT_TRUE(call("github_inbox").has_value());
  services_->github = nullptr;
  services_->calendar = nullptr;
  services_->bridge = nullptr;
  EXPECT_EQ(call("github_inbox"), std::nullopt);
  EXPECT_EQ(call("calendar_day"), std::nullopt);
  EXPECT_EQ(call("agent_list_sessions"), std::nullopt);
  EXPECT_EQ(run_sync(dispatch("github_read", Json::object(), nullptr)), std::nullopt);
}

TEST_F(DispatchTest, HandOffReadsItsArguments) {
  tree_.write("home/notes.md", "x");
  EXPECT_EQ(call("hand_off_task", Json{{"goal", "fix it"},
                                       {"folder", 3},
                                       {"kind", "Casual"},
                                       {"files", "notes.md"},
                                       {"screenshot", "true"},
                                       {"draft", true}}),
            Json({{"handed_off", true}}));
  ASSERT_TRUE(subagents_->handed_off);
  EXPECT_EQ(subagents_->handed_off->goal, "fix it");
  EXPECT_EQ(subagents_->handed_off->folder, "");
  EXPECT_FALSE(subagents_->handed_off->casual);
  EXPECT_TRUE(subagents_->handed_off->files.empty());
  EXPECT_FALSE(subagents_->handed_off->screenshot);
  EXPECT_TRUE(subagents_->handed_off->draft);

  call("hand_off_task", Json{{"kind", "casual"}, {"files", {"~/notes.md", 7, "notes.md"}}});
  EXPECT_TRUE(subagents_->handed_off->casual);
  EXPECT_EQ(
      subagents_->handed_off->files,
      (std::vector<std::string>{(home_ / "notes.md").string(), (home_ / "notes.md").string()}));
}

TEST_F(DispatchTest, HandedOffFilesPassTheHomeGuard) {
  subagents_->handed_off.reset();
  EXPECT_EQ(call("hand_off_task", Json{{"files", {"~/.ssh/id_ed25519"}}}),
            Json({{"error",
                   "Can't attach ~/.ssh/id_ed25519: That holds private keys or settings, so "
                   "Zanvel doesn't read it."}}));
  EXPECT_EQ(
      call("hand_off_task", Json{{"files", {"/etc/passwd"}}}),
      Json({{"error", "Can't attach /etc/passwd: Zanvel reads only inside your home folder."}}));
  EXPECT_FALSE(subagents_->handed_off.has_value());
}

TEST_F(DispatchTest, OperationRequests) {
  struct Case {
    const char* tool;
    Json args;
    Json request;
  };
  const Case cases[] = {
      {"zanvel_agents_tasks", Json::object(), Json{{"op", "tasks"}}},
      {"zanvel_agents_tasks", Json{{"id", ""}}, Json{{"op", "tasks"}}},
      {"zanvel_agents_tasks", Json{{"id", 4}}, Json{{"op", "tasks"}}},
      {"zanvel_agents_tasks", Json{{"id", "j1"}}, Json{{"op", "read"}, {"id", "j1"}, {"limit", 8}}},
      {"zanvel_agents_reply", Json{{"id", "j1"}, {"text", 5}},
       Json{{"op", "reply"}, {"id", "j1"}, {"text", ""}}},
      {"zanvel_agents_answer", Json{{"id", "j1"}},
       Json{{"op", "answer"}, {"id", "j1"}, {"answers", Json::array()}}},
      {"zanvel_agents_answer", Json{{"answers", {{"q", "a"}}}},
       Json{{"op", "answer"}, {"id", ""}, {"answers", {{"q", "a"}}}}},
  };
  for (const Case& c : cases) {
    subagents_->served.clear();
    EXPECT_EQ(call(c.tool, c.args), Json({{"served", true}}));
    ASSERT_EQ(subagents_->served.size(), 1u);
    EXPECT_EQ(subagents_->served[0], c.request) << c.tool << ' ' << c.args;
  }
}

TEST_F(DispatchTest, ProjectList) {
  EXPECT_EQ(call("list_projects"), Json({{"projects", Json::array()},
                                         {"message", "Zanvel Agents Chat has no projects yet."}}));
  subagents_->projects = std::vector<ProjectRecord>{{"site", "/p/site"}, {"api", "/p/api"}};
  EXPECT_EQ(call("list_projects"), Json({{"projects",
                                          {{{"name", "site"}, {"folder", "/p/site"}},
                                           {{"name", "api"}, {"folder", "/p/api"}}}}}));
  subagents_->projects = std::unexpected(std::string("Zanvel Agents Chat is not installed."));
  EXPECT_EQ(
      call("list_projects"),
      Json({{"error",
             "The project list could not be read: Zanvel Agents Chat is not installed. Tell "
             "the user the lookup failed; list_files on ~/projects still shows their folders."}}));
}

TEST_F(DispatchTest, ThreadListingShapesFiltersAndSorts) {
  subagents_->projects = std::vector<ProjectRecord>{{"broken", "/p/broken"}, {"site", "/p/site"}};
  subagents_->outputs["/p/broken"] = CommandOutput{"error: not running", "", 0, true};
  subagents_->outputs["/p/site"] = printed(Json::array({
      {{"threadId", "t1"},
       {"providerInstanceId", "vek"},
       {"title", "Fix"},
       {"status", "idle"},
       {"updatedAt", "2026-01-01T10:00:00Z"},
       {"link", "zanvel-agents://thread/t1"},
       {"pendingBackgroundTasks",
        {{{"description", "tests"}}, {{"kind", "build"}}, "bare", {{"x", 1}}}}},
      {{"threadId", "t2"}, {"providerInstanceId", "casual"}, {"updatedAt", "2026-02-01T10:00:00Z"}},
      {{"threadId", 3}, {"link", "https://x"}},
      {{"providerInstanceId", "vek"}},
  }));
  const auto all = call("list_agent_threads");
  ASSERT_TRUE(all);
  const Json expected = Json::array({
      {{"id", "t2"},
       {"agent", "casual"},
       {"title", ""},
       {"project", "site"},
       {"status", ""},
       {"updated", "2026-02-01T10:00:00Z"}},
      {{"id", "t1"},
       {"agent", "complex"},
       {"title", "Fix"},
       {"project", "site"},
       {"status", "working"},
       {"updated", "2026-01-01T10:00:00Z"},
       {"waiting_on", {"tests", "build"}}},
  });
  EXPECT_EQ(all->at("threads"), expected);
  EXPECT_EQ(subagents_->commands.at(1),
            (std::vector<std::string>{"list", "--project", "/p/site", "--json"}));

  EXPECT_EQ(call("list_agent_threads", Json{{"kind", "complex"}})->at("threads").size(), 1u);
  EXPECT_EQ(
      call("list_agent_threads", Json{{"kind", "vek"}}),
      Json({{"threads", Json::array()}, {"message", "No threads in Zanvel Agents Chat yet."}}));
}

TEST_F(DispatchTest, ThreadListingKeepsTheNewestTwentyFive) {
  subagents_->projects = std::vector<ProjectRecord>{{"a", "/a"}};
  Json threads = Json::array();
  for (int i = 0; i < 30; ++i) {
    Json thread{{"threadId", "t" + std::to_string(i)}};
    if (i != 0) thread["updatedAt"] = fmt::format("2026-01-{:02}", i % 15 + 1);
    threads.push_back(thread);
  }
  subagents_->outputs["/a"] = printed(threads);
  const Json listed = call("list_agent_threads")->at("threads");
  ASSERT_EQ(listed.size(), 25u);
  EXPECT_EQ(listed[0]["id"], "t14");
  EXPECT_EQ(listed[1]["id"], "t29");
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const std::string before = listed[i - 1]["updated"];
    const std::string after = listed[i]["updated"];
    ASSERT_GE(before, after);
    if (before == after) {
      // Equal stamps keep the command's order.
      EXPECT_LT(std::stoi(listed[i - 1]["id"].get<std::string>().substr(1)),
                std::stoi(listed[i]["id"].get<std::string>().substr(1)));
    }
    EXPECT_NE(listed[i]["id"], "t0");
  }
}

TEST_F(DispatchTest, ThreadListingFailures) {
  subagents_->launch.reset();
  EXPECT_EQ(call("list_agent_threads"),
            Json({{"error",
                   "Zanvel Agents Chat's threads could not be read: Zanvel Agents Chat is not "
                   "installed. If it is not running, open it with open_app."}}));
  subagents_->launch = AgentsLaunch{"x", {}};
  subagents_->projects = std::unexpected(std::string("boom"));
  EXPECT_EQ(call("list_agent_threads"),
            Json({{"error",
                   "Zanvel Agents Chat's threads could not be read: boom If it is not running, "
                   "open it with open_app."}}));
}

TEST_F(DispatchTest, OpeningAThread) {
  subagents_->projects = std::vector<ProjectRecord>{{"a", "/a"}};
  subagents_->outputs["/a"] = printed(Json::array({
      {{"threadId", "t1"}, {"link", "zanvel-agents://thread/t1"}},
      {{"threadId", "t2"}},
      {{"threadId", "evil"}, {"link", "file:///etc/passwd"}},
  }));
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t1"}}),
            Json({{"error", "Unknown thread id; call list_agent_threads first."}}));
  call("list_agent_threads");
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t2"}}),
            Json({{"error", "Unknown thread id; call list_agent_threads first."}}));
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t1"}}), Json({{"ok", true}}));
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"zanvel-agents://thread/t1"});
  EXPECT_EQ(
      call("open_agent_thread", Json{{"id", "evil"}}),
      Json({{"error",
             "Could not open the thread: its link is not a Zanvel Agents Chat or https link."}}));
  EXPECT_EQ(opener_->opened.size(), 1u);

  opener_->result = 4;
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t1"}}),
            Json({{"error", "Could not open the thread (status 4)."}}));
  opener_->result = std::unexpected(std::string("No such file or directory"));
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t1"}}),
            Json({{"error", "Could not open the thread: No such file or directory"}}));
  subagents_->installed = false;
  EXPECT_EQ(call("open_agent_thread", Json{{"id", "t1"}}),
            Json({{"error", "Zanvel Agents Chat is not installed."}}));
}

TEST(ThreadLinks, OnlyCompanionSchemeAndHttps) {
  for (const char* link : {"https://example.com/t/1", "zanvel-agents://thread/1", "HTTPS://x.y"}) {
    EXPECT_TRUE(is_openable_thread_link(link)) << link;
  }
  for (const char* link : {"http://example.com", "file:///etc/passwd", "javascript:alert(1)",
                           "https://x y", "https:", "-https://x", "zanvel-agents:thread", ""}) {
    EXPECT_FALSE(is_openable_thread_link(link)) << link;
  }
}

TEST(GetStr, OnlyStringMembersOfObjects) {
  EXPECT_EQ(get_str(Json{{"k", "v"}}, "k"), "v");
  EXPECT_EQ(get_str(Json{{"k", 1}}, "k"), "");
  EXPECT_EQ(get_str(Json{{"j", "v"}}, "k"), "");
  EXPECT_EQ(get_str(Json::array({"k"}), "k"), "");
}

}  // namespace
}  // namespace zanvel::connections
