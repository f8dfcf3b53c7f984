#include "core/provider/claude_cli/backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "core/provider/vek_signin/test_support.h"
#include "core/util/test_scratch.h"

namespace zanvel::provider::backend_vek_claude {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(ClaudeRender, SystemTextAndTranscript) {
  const json request = json::parse(R"({
      "systemInstruction":{"parts":[{"text":"Be brief."},{"text":"Use plain English."}]},
      "contents":[{"role":"user","parts":[{"text":"Hello."},{"inlineData":{"mimeType":"image/png","data":"AA=="}}]},
        {"role":"model","parts":[{"text":"Hidden","thought":true},{"text":"Hi."}]},
        {"role":"user","parts":[{"text":"Reply with OK."}]}],
      "tools":[{"functionDeclarations":[{"name":"lookup"}]}]})");
  const RenderedCall call = render_prompt("claude-sonnet-5-5", request);
  EXPECT_EQ(call.prompt, "User: Hello.\nAssistant: Hi.\nUser: Reply with OK.");
  EXPECT_EQ(call.prompt.size(), 48u);
  EXPECT_EQ(call.system_text, "Be brief.\nUse plain English.");
  EXPECT_EQ(call.arguments,
            (std::vector<std::string>{"-p", "--output-format", "json", "--model", "claude-sonnet-5-5",
                                      "--system-prompt-file", "", "--no-session-persistence", "--tools", "",
                                      "--strict-mcp-config", "--setting-sources", ""}));
  json without_tools = request;
  without_tools.erase("tools");
  EXPECT_EQ(render_prompt("claude-sonnet-5-5", without_tools).arguments, call.arguments);
}

TEST(ClaudeRender, JsonSentenceAndDefaults) {
  struct Case {
    const char* request;
    const char* system;
  };
  const Case cases[] = {
      {"{}", "You are a helpful assistant."},
      {R"({"generationConfig":{"responseMimeType":"application/json"}})",
       "You are a helpful assistant.\n\nRespond with valid JSON only, with no markdown code fences or extra text."},
      {R"({"generationConfig":{"responseMimeType":"text/plain"}})", "You are a helpful assistant."},
      {R"({"generationConfig":{"responseMimeType":"application/json; charset=utf-8"}})",
       "You are a helpful assistant."},
      {R"({"systemInstruction":{"parts":[{"text":""}]}})", "You are a helpful assistant."},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(render_prompt("m", json::parse(test.request)).system_text, test.system) << test.request;
  }
  EXPECT_EQ(render_prompt("m", json::parse(R"({"contents":[{"parts":[{"text":"x"}],"role":"function"}]})")).prompt,
            "User: x");
}

TEST(ClaudeResult, ReadsResultObjects) {
  auto ok = parse_result(R"({"type":"result","subtype":"success","is_error":false,"result":"OK"})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, reply_from_parts({text_part("OK")}));
  struct Case {
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type":"result","is_error":true,"result":"Not logged in"})",
       "Claude Code reported a model error. Check your sign-in and model in vek."},
      {R"({"type":"result","result":""})", "Claude Code returned an empty reply."},
      {R"({"type":"result","result":5})", "Claude Code returned an empty reply."},
      {R"({"type":"assistant","result":"x"})", "Claude Code returned an unreadable reply."},
      {"plain text", "Claude Code returned an unreadable reply."},
      {"[]", "Claude Code returned an unreadable reply."},
  };
  for (const auto& test : cases) {
    auto result = parse_result(test.output);
    ASSERT_FALSE(result.has_value()) << test.output;
    EXPECT_EQ(result.error().message(), test.message);
    EXPECT_FALSE(result.error().status().has_value());
  }
}

TEST(ClaudeFindCli, PrefersProfileAndSkipsRelativePathEntries) {
  util::testing::ScratchDir scratch;
  const auto make_program = [](const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "claude.exe") << "#!/bin/sh\n";
  };
  make_program(scratch / "rel" / "bin");
  util::testing::ScopedCurrentDir in_scratch(scratch.path());
  util::testing::ScopedEnv path("PATH", "rel/bin:" + (scratch / "abs").string());
  EXPECT_FALSE(find_cli(scratch / "profile").has_value());
  make_program(scratch / "abs");
  EXPECT_EQ(*find_cli(scratch / "profile"), scratch / "abs" / "claude.exe");
  make_program(scratch / "profile" / ".local" / "bin");
  EXPECT_EQ(*find_cli(scratch / "profile"), scratch / "profile" / ".local" / "bin" / "claude.exe");
}

// A stand-in for the command line that records what it was given and answers as told.
class ClaudeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto agent = scratch_ / "profile" / ".vek" / "agent";
    std::filesystem::create_directories(agent);
    std::ofstream(agent / "auth.json")
        << R"({"anthropic-subscription":{"type":"oauth","accounts":[{"dirId":"acct"}]}})";
    std::filesystem::create_directories(scratch_ / "home");
  }

  void install_program(const std::string& body) {
    const auto folder = scratch_ / "profile" / ".local" / "bin";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "claude.exe") << "#!/bin/sh\n"
                                         << "cd \"" << (scratch_ / "record").string() << "\" || exit 9\n"
                                         << body;
    std::filesystem::permissions(folder / "claude.exe", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(scratch_ / "record");
  }

  std::string recorded(const std::string& name) { return util::testing::file_text(scratch_ / "record" / name); }

  std::expected<GeminiReply, ProviderError> run_once(std::chrono::nanoseconds limit = 20s,
                                                     const char* request = nullptr) {
    const json body = json::parse(request != nullptr ? request : R"({
        "systemInstruction":{"parts":[{"text":"Secret system words."}]},
        "contents":[{"role":"user","parts":[{"text":"Reply with OK."}]}]})");
    return runtime_->block_on(
        run({limit, scratch_ / "profile", scratch_ / "home", "claude-sonnet-5-5", body}));
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<runtime::Runtime> runtime_ = provider::testing::make_runtime();
};

constexpr const char* kRecordAll =
    "printf '%s\\n' \"$@\" > args\n"
    "cat \"$7\" > system; stat -c %a \"$7\" > system_mode; echo \"$7\" > system_path\n"
    "cat > stdin\n"
    "env > env\n"
    "pwd -P > cwd\n"
    "echo '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"OK\"}'\n"
    "echo 'noise' >&2\n";

TEST_F(ClaudeRunTest, RunsProgramWithPromptOnStandardInput) {
  install_program(kRecordAll);
  util::testing::ScopedEnv key("ANTHROPIC_API_KEY", "sk-should-not-pass");
  util::testing::ScopedEnv nested("CLAUDECODE", "1");
  util::testing::ScopedEnv config("CLAUDE_CONFIG_DIR", "/elsewhere");
  auto reply = run_once();
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(*reply, reply_from_parts({text_part("OK")}));
  EXPECT_EQ(recorded("stdin"), "User: Reply with OK.");
  EXPECT_EQ(recorded("system"), "Secret system words.");
  EXPECT_EQ(recorded("system_mode"), "600\n");
  EXPECT_EQ(recorded("args").find("Secret system words."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(recorded("system_path").substr(0, recorded("system_path").size() - 1)));
  const std::string env = recorded("env");
  EXPECT_EQ(env.find("ANTHROPIC_API_KEY"), std::string::npos);
  EXPECT_EQ(env.find("CLAUDECODE="), std::string::npos);
  EXPECT_NE(env.find("CLAUDE_CONFIG_DIR=" +
                     (scratch_ / "profile" / ".vek" / "agent" / "anthropic-subscription-claude" / "acct").string()),
            std::string::npos);
  EXPECT_NE(env.find("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"), std::string::npos);
}

TEST_F(ClaudeRunTest, FailsBeforeStartingAnything) {
  auto no_program = run_once();
  EXPECT_EQ(no_program.error().message(), "Install the Claude Code CLI to use Claude from vek.");
  install_program("touch started\n");
  auto no_prompt = run_once(20s, R"({"systemInstruction":{"parts":[{"text":"x"}]}})");
  EXPECT_EQ(no_prompt.error().message(), "Claude from vek needs a text prompt.");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "record" / "started"));
  std::filesystem::remove(scratch_ / "profile" / ".vek" / "agent" / "auth.json");
  EXPECT_EQ(run_once().error().message(), "Sign in to Claude in vek first.");
}

TEST_F(ClaudeRunTest, ExitCodesBecomeFailures) {
  struct Case {
    const char* body;
    const char* message;
    std::optional<std::uint16_t> status;
  };
  const Case cases[] = {
      {"exit 124\n", "Claude Code timed out.", 124},
      {"echo 'detail' >&2; exit 3\n", "Claude Code could not answer. Check your sign-in and model in vek.", 3},
      {"kill -9 $$\n", "Claude Code could not answer. Check your sign-in and model in vek.", 137},
      {"echo '{\"type\":\"result\",\"is_error\":true,\"result\":\"Not logged in\"}'\n",
       "Claude Code reported a model error. Check your sign-in and model in vek.", std::nullopt},
  };
  for (const auto& test : cases) {
    install_program(test.body);
    auto result = run_once();
    ASSERT_FALSE(result.has_value()) << test.body;
    EXPECT_EQ(result.error().message(), test.message);
    EXPECT_EQ(result.error().status(), test.status);
  }
}

TEST_F(ClaudeRunTest, TimeLimitKillsTheWholeGroup) {
  install_program("sleep 60 & echo $! > grandchild\nsleep 60\n");
  auto result = run_once(500ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Claude Code timed out.");
  EXPECT_EQ(result.error().status(), 124);
  const pid_t grandchild = std::stoi(recorded("grandchild"));
  bool gone = false;
  for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
    gone = ::kill(grandchild, 0) != 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

TEST_F(ClaudeRunTest, StreamHoldsExactlyOneEvent) {
  install_program(kRecordAll);
  auto [sender, receiver] = http::event_channel();
  runtime_->block_on(stream_task({20s, scratch_ / "profile", scratch_ / "home", "m",
                                  json::parse(R"({"contents":[{"parts":[{"text":"hi"}]}]})")},
                                 std::move(sender)));
  auto first = receiver.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->is_chunk());
  EXPECT_FALSE(receiver.try_recv().has_value());
}

}  // namespace
}  // namespace zanvel::provider::backend_vek_claude
