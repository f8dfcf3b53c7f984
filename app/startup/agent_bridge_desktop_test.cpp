// The agent bridge in the started app, under the test display: a coding agent's client says hello
// on the owner-only socket and gets the exact acknowledgement, its question shows on the island,
// and the island page's answer reaches the client as answer_question.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/shell/evaluate_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/started_app_for_tests.h"
#include "core/agent_bridge/socket_client_for_tests.h"
#include "core/json/reader.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using shell::testing::evaluate;
using shell::testing::pump_until;
using Json = nlohmann::json;

constexpr std::string_view kQuestion = "Which lane should the build take?";

class AgentBridgeDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    home_ = std::getenv("ZANVEL_HOME");
    fs::create_directories(home_);
    auto runtime = runtime::Runtime::create({2, 1});
    ASSERT_TRUE(runtime);
    runtime_ = std::move(*runtime);
    testing::start_app(*runtime_, app_);
  }

  void TearDown() override {
    if (runtime_) runtime_->shutdown();
    app_.shell.reset();
    runtime_.reset();
  }

  std::optional<std::string> island_script(const std::string& script) {
    shell::Window* island = app_.shell->window("island").get();
    return island == nullptr ? std::nullopt : evaluate(*island, script);
  }

  // Whether the promise `call` gives in the island page settles within the limit.
  bool settled(const std::string& call) {
    if (island_script("window.__settled = false; (" + call + ").then(() => { window.__settled = true; }), 'called'") != "called") return false;
    return pump_until([&] { return island_script("String(window.__settled)") == "true"; });
  }

  // Whether the island page's text holds `text` within the limit.
  bool island_shows(std::string_view text) {
    const Json quoted = std::string(text);
    return pump_until([&] { return island_script("String(document.body.innerText.includes(" + quoted.dump() + "))") == "true"; });
  }

  fs::path home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  testing::StartedApp app_;
};

TEST_F(AgentBridgeDesktopTest, AClientsQuestionShowsOnTheIslandAndItsAnswerComesBack) {
  const fs::path socket = home_ / "agent-bridge.sock";
  struct stat info {};
  ASSERT_TRUE(pump_until([&] { return ::stat(socket.c_str(), &info) == 0; }));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  agent_bridge::testing::Client client(socket.string());
  ASSERT_TRUE(client.connected());
  client.send({{"type", "hello"}, {"agent", "vek"}, {"session_id", "s1"}, {"surface", "TUI"},
               {"interactive", true}, {"title", "Build"}, {"cwd", "/tmp/app"}});
  EXPECT_EQ(client.read_line(), "{\"accepted\":true,\"type\":\"hello_ack\",\"version\":1}\n");

  ASSERT_TRUE(pump_until([&] { return island_script("String(!!document.querySelector('.island-compact-btn'))") == "true"; }))
      << "the island never showed its face";
  ASSERT_TRUE(settled("window.__zanvelShell.listen('app-state', (d) => { window.__seen = d.payload; })"));
  client.send({{"type", "question_opened"},
               {"request_id", "r1"},
               {"questions", Json::array({{{"id", "lane"},
                                           {"header", "Lane"},
                                           {"question", kQuestion},
                                           {"options", Json::array({{{"label", "Left"}, {"description", "fast"}},
                                                                    {{"label", "Right"}, {"description", "safe"}}})}}})}});
  // The island's face takes the question; a press on it opens the question.
  ASSERT_TRUE(pump_until([&] {
    return island_script("String((window.__seen?.prompts ?? []).some((p) => p.id === 'r1' && p.kind === 'agentQuestion'))") == "true";
  })) << "the island never got the question";
  // Two frames: the page has drawn the state that brought it.
  ASSERT_TRUE(settled("new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)))"));
  ASSERT_EQ(island_script("document.querySelector('.island-compact-btn').click(), 'pressed'"), "pressed");
  ASSERT_TRUE(island_shows(kQuestion)) << "the question never opened: "
                                       << island_script("document.body.innerText").value_or("?");

  const Json answer = {{"itemID", "r1"},
                       {"mode", "direct"},
                       {"answers", {{"lane", {{"selected", {"Left"}}, {"text", ""}}}}},
                       {"text", "go"}};
  ASSERT_TRUE(settled("window.__zanvelShell.emit('drop-prompt-submit', " + answer.dump() + ")"));
  std::string line;
  ASSERT_TRUE(pump_until([&] {
    line = client.read_line();
    return !line.empty();
  }));
  auto reply = json::parse_sorted(line);
  ASSERT_TRUE(reply) << line;
  EXPECT_EQ((*reply)["type"], "answer_question");
  EXPECT_EQ((*reply)["request_id"], "r1");
  EXPECT_EQ((*reply)["comment"], "go");
  EXPECT_EQ((*reply)["cancelled"], false);
  EXPECT_EQ((*reply)["answers"], answer["answers"]) << line;
}

}  // namespace
}  // namespace zanvel::app
