// The writer as a user meets it: the built program in a scratch home whose model is a loopback
// OpenAI-compatible server, and a real editor (mousepad) with a known text. Twenty rounds of a
// double tap of right Ctrl, an instruction typed into the writer's bar and Enter: each time the
// model's fix is the editor's text, typed into it (never put on the clipboard instead), and the
// bar is gone with the editor active again. An Escape pressed the moment the bar is active
// closes it, even before the bar's page takes keys.
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/desktop_program_for_tests.h"
#include "app/shell/desktop_session_for_tests.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/runtime/runtime.h"
#include "core/writer/writer_error.h"
#include "build_paths.h"

namespace zanvel::writer_bridge {
namespace {

using namespace std::chrono_literals;
using shell::testing::count_of;
using shell::testing::Desktop;
using shell::testing::DesktopProgram;
using shell::testing::EditorSession;
using shell::testing::focused_field_holding;
using shell::testing::is_focused_instruction;
using shell::testing::wait_until;
using shell::testing::window_holding;
using Json = nlohmann::ordered_json;

constexpr const char* kFirstText = "a draft for the writer";
constexpr const char* kInstruction = "apply fix number ";
// An instruction that the loopback model answers with the failure named after it.
constexpr const char* kFailingInstruction = "fail with ";
constexpr int kRounds = 20;
// Right after the focus comes back to the editor, a field read can still find no field for a
// moment; a user's hand is never that quick.
constexpr auto kUserPause = std::chrono::milliseconds(300);

const std::regex kHelperReady("accessibility: helper [0-9]+ ready");

std::string fix_of(int round) { return fmt::format("Fixed text, round {}.", round); }

net::Response chat_reply(Json message) {
  const Json choice = {{"index", 0}, {"message", std::move(message)}, {"finish_reason", "stop"}};
  return net::json_response(200, {{"id", "fix"}, {"object", "chat.completion"}, {"choices", Json::array({choice})}});
}

// A failed reply of the model and the words the bar shows for it.
struct FailedReply {
  const char* name;
  std::function<net::Response()> reply;
  const char* shown;
};

const std::vector<FailedReply>& failed_replies() {
  static const std::vector<FailedReply> replies = {
      {"down", [] { return net::json_response(500, {{"error", {{"message", "the loopback model is down"}}}}); },
       "the loopback model is down"},
      {"empty", [] { return net::json_response(500, {{"error", {{"message", ""}}}}); }, "Custom API request failed (500)"},
      {"blank", [] { return net::json_response(400, {{"error", " "}}); }, "Custom API request failed (400)"},
      {"quiet", [] { return net::json_response(200, {{"error", {{"message", ""}}}}); }, "API request failed"},
      {"prose", [] { return chat_reply({{"role", "assistant"}, {"content", "Here is your fixed text."}}); },
       "Model loopback-chat did not return JSON (24 chars)"},
      {"thinking",
       [] { return chat_reply({{"role", "assistant"}, {"content", nullptr}, {"reasoning_content", "The user wants a fix."}}); },
       "Model loopback-chat did not return JSON (0 chars)"},
      {"none",
       [] { return chat_reply({{"role", "assistant"}, {"content", R"({"operation":"none","text":"Nothing to fix."})"}}); },
       "Nothing to fix."},
  };
  return replies;
}

// The failed reply a request asks for by name (no name begins another); none when it names none.
const FailedReply* failed_reply_in(const std::string& body) {
  for (const FailedReply& failed : failed_replies()) {
    if (body.find(std::string(kFailingInstruction) + failed.name) != std::string::npos) return &failed;
  }
  return nullptr;
}

// A loopback OpenAI-compatible model: a request that carries "apply fix number N" gets the fix
// of round N as the writer's replace operation, every other request an empty memory answer;
// streamed or not, as asked.
class FixingModel {
 public:
  explicit FixingModel(runtime::Runtime& runtime) {
    auto asked = asked_;
    auto server = net::HttpServer::start(runtime.executor(), [asked](const net::Request& request, net::ResponseWriter& writer) {
      return serve(asked, request.body, writer);
    });
    if (!server) std::abort();
    server_ = std::move(*server);
  }
  ~FixingModel() { server_->stop(); }

  std::string base() const { return server_->base_url() + "/v1"; }
  // The rounds asked for, in order.
  std::vector<int> rounds() const {
    std::lock_guard lock(asked_->mutex);
    return asked_->rounds;
  }

 private:
  struct Asked {
    std::mutex mutex;
    std::vector<int> rounds;
  };

  // The highest round the body names; 0 when it names none.
  static int round_in(const std::string& body) {
    static const std::regex kRound(std::string(kInstruction) + "([0-9]+)");
    int round = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), kRound); it != std::sregex_iterator(); ++it) {
      round = std::max(round, std::stoi((*it)[1].str()));
    }
    return round;
  }

  static std::string answer_text(int round) {
    if (round == 0) return R"({"memories":[]})";
    return Json{{"operation", "replace"}, {"text", fix_of(round)}}.dump();
  }

  static net::Response whole_answer(const std::string& text) {
    const Json message = {{"role", "assistant"}, {"content", text}};
    const Json choice = {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return net::json_response(200, {{"id", "fix"}, {"object", "chat.completion"}, {"choices", Json::array({choice})}});
  }

  static std::string streamed_answer(const std::string& text) {
    const Json choice = {{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", "stop"}};
    const Json chunk = {{"id", "fix"}, {"object", "chat.completion.chunk"}, {"choices", Json::array({choice})}};
    return net::sse_event(chunk.dump()) + net::sse_event("[DONE]");
  }

  static boost::asio::awaitable<void> serve(std::shared_ptr<Asked> asked, std::string body, net::ResponseWriter& writer) {
    if (const FailedReply* failed = failed_reply_in(body)) {
      net::Response reply = failed->reply();
      co_await writer.send(std::move(reply));
      co_return;
    }
    const int round = round_in(body);
    if (round > 0) {
      std::lock_guard lock(asked->mutex);
      asked->rounds.push_back(round);
    }
    const Json request = Json::parse(body, nullptr, false);
    const bool streamed = request.is_object() && request.contains("stream") && request["stream"] == true;
    const std::string text = answer_text(round);
    if (!streamed) {
      co_await writer.send(whole_answer(text));
      co_return;
    }
    const auto started = co_await writer.start_stream(200, net::event_stream_headers());
    if (!started) co_return;
    const std::string events = streamed_answer(text);
    const auto written = co_await writer.write_chunk(events);
    if (!written) co_return;
    co_await writer.finish();
  }

  std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
  std::unique_ptr<net::HttpServer> server_;
};

class WriterInEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = EditorSession::unavailable()) GTEST_SKIP() << *missing;
    session_ = std::make_unique<EditorSession>(kFirstText);
    auto runtime = runtime::Runtime::create();
    ASSERT_TRUE(runtime);
    runtime_ = std::move(*runtime);
    model_ = std::make_unique<FixingModel>(*runtime_);
    const Json provider = {{"backend", "custom"}, {"baseURL", model_->base()}, {"chatModel", "loopback-chat"}};
    std::ofstream(session_->home() / "provider.json") << provider.dump();
  }

  std::string log() const { return session_->log(); }

  // The program running, and the editor active with its field on the accessibility desktop.
  void start_app_and_editor(Desktop& desktop) {
    app_ = std::make_unique<DesktopProgram>(std::vector<std::string>{ZANVEL_BINARY},
                                            std::vector<std::string>{"OPENAI_API_KEY=loopback-key"});
    ASSERT_TRUE(app_->started());
    ASSERT_TRUE(session_->launched(90s)) << log();
    editor_ = session_->start_editor();
    const auto failure = session_->wait_for_editor(desktop, *editor_);
    ASSERT_FALSE(failure) << *failure;
    // Until its accessibility helper is ready the program knows no field, and a double tap is
    // the voice agent's; on a busy desktop the helper can be ready after the editor.
    ASSERT_TRUE(wait_until([&] { return std::regex_search(log(), kHelperReady); }, 20s)) << log();
  }

  std::unique_ptr<EditorSession> session_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<FixingModel> model_;
  // The editor goes first, then the program.
  std::unique_ptr<DesktopProgram> app_;
  std::unique_ptr<DesktopProgram> editor_;
};

TEST_F(WriterInEditor, FixesTheEditorsTextTwentyTimesInARowByTyping) {
  Desktop desktop;
  ASSERT_TRUE(desktop.open());
  start_app_and_editor(desktop);
  if (HasFatalFailure()) return;
  const DesktopProgram& app = *app_;
  const DesktopProgram& editor = *editor_;

  for (int round = 1; round <= kRounds; ++round) {
    desktop.tap(XK_Control_R, 2);
    ASSERT_TRUE(wait_until([&] { return window_holding(app.pid(), is_focused_instruction).has_value(); }, 10s))
        << "round " << round << ": the bar's field never took the focus\n"
        << log();
    desktop.type(kInstruction + std::to_string(round));
    desktop.tap(XK_Return, 1);
    ASSERT_TRUE(wait_until([&] { return window_holding(editor.pid(), focused_field_holding(fix_of(round))).has_value(); }, 20s))
        << "round " << round << ": the fix never reached the editor\n"
        << log();
    EXPECT_TRUE(wait_until([&] { return !desktop.shows(app.pid(), "Zanvel writer"); }, 5s))
        << "round " << round << ": the bar stayed";
    EXPECT_EQ(desktop.active_pid(), editor.pid()) << "round " << round;
    // A user's next double tap comes no sooner after the fix shows.
    std::this_thread::sleep_for(kUserPause);
  }
  std::vector<int> expected(kRounds);
  for (int round = 1; round <= kRounds; ++round) expected[round - 1] = round;
  EXPECT_EQ(model_->rounds(), expected);
  const std::string lines = log();
  EXPECT_EQ(count_of(lines, "talk: right Ctrl gesture Edit"), static_cast<std::size_t>(kRounds)) << lines;
  EXPECT_EQ(count_of(lines, " replaced "), static_cast<std::size_t>(kRounds)) << lines;
  EXPECT_EQ(lines.find(std::string(writer::kClipboardInsteadText)), std::string::npos) << lines;
  EXPECT_EQ(lines.find("writer: stopped"), std::string::npos) << lines;
  int status = 0;
  EXPECT_EQ(::waitpid(app.pid(), &status, WNOHANG), 0) << "the program ended\n" << lines;
}

// A reply that fails leaves the bar up with the failure's words, and the editor's text as it was:
// a server error with its message or with none, a reply that is no writer's JSON, a refusal.
TEST_F(WriterInEditor, AFailedReplyIsShownInTheBar) {
  Desktop desktop;
  ASSERT_TRUE(desktop.open());
  start_app_and_editor(desktop);
  if (HasFatalFailure()) return;
  for (const FailedReply& failed : failed_replies()) {
    SCOPED_TRACE(failed.name);
    desktop.tap(XK_Control_R, 2);
    ASSERT_TRUE(wait_until([&] { return window_holding(app_->pid(), is_focused_instruction).has_value(); }, 10s)) << log();
    desktop.type(kFailingInstruction + std::string(failed.name));
    desktop.tap(XK_Return, 1);
    const std::string shown = failed.shown;
    const auto names_the_failure = [&](const platform::atspi::Accessible& element) { return element.name() == shown; };
    EXPECT_TRUE(wait_until([&] { return window_holding(app_->pid(), names_the_failure).has_value(); }, 20s))
        << "the bar did not show \"" << shown << "\"\n"
        << log();
    EXPECT_TRUE(desktop.shows(app_->pid(), "Zanvel writer"));
    EXPECT_TRUE(window_holding(editor_->pid(), focused_field_holding(kFirstText)).has_value());
    // The notice ends by itself before the next round opens the bar.
    EXPECT_TRUE(wait_until([&] { return !desktop.shows(app_->pid(), "Zanvel writer"); }, 10s));
  }
}

TEST_F(WriterInEditor, AnEscapeTheMomentTheBarIsActiveClosesIt) {
  Desktop desktop;
  ASSERT_TRUE(desktop.open());
  start_app_and_editor(desktop);
  if (HasFatalFailure()) return;
  for (int round = 1; round <= 5; ++round) {
    desktop.tap(XK_Control_R, 2);
    ASSERT_TRUE(wait_until([&] { return desktop.active_pid() == app_->pid(); }, 10s))
        << "round " << round << ": the bar did not open\n"
        << log();
    desktop.tap(XK_Escape, 1);
    ASSERT_TRUE(wait_until([&] { return desktop.active_pid() == editor_->pid(); }, 5s))
        << "round " << round << ": the Escape was lost\n"
        << log();
    EXPECT_TRUE(wait_until([&] { return !desktop.shows(app_->pid(), "Zanvel writer"); }, 5s))
        << "round " << round << ": the bar stayed";
    ASSERT_TRUE(wait_until([&] { return window_holding(editor_->pid(), focused_field_holding(kFirstText)).has_value(); }, 10s))
        << "round " << round << ": the editor's text changed or its field did not take the focus back";
    // A user's next double tap comes no sooner after the caret is back.
    std::this_thread::sleep_for(kUserPause);
  }
  EXPECT_TRUE(model_->rounds().empty());
}

}  // namespace
}  // namespace zanvel::writer_bridge
