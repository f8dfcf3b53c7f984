// The confirmation card as a user meets it, each case in a fresh process of this program: the
// chat state of the desktop start-up with the issue cards, a loopback chat model that asks for
// report_issue, a log seeded with a GitHub token and a key= address, and a recording gh first on
// PATH. The card shows the redacted body (kept as test-output/issue-confirm-card.png under the
// test's working folder); "Open issue" runs gh once with exactly that body; "Cancel", Escape and
// closing the card run none.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "app/issue_confirm/card_window.h"
#include "app/selftest/shots.h"
#include "core/home/home.h"
#include "core/util/test_scratch.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace zanvel::issue_confirm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chat_window::shot_page::Page;
using Json = nlohmann::json;

constexpr std::string_view kToken = "ghp_Zk4recordedTOKENvalue0123456789";
constexpr std::string_view kKeyValue = "AIzaSyTheSeededKeyValue42";
constexpr std::string_view kIssueUrl = "https://github.com/zanvel/zanvel/issues/42";

std::atomic<const char*> current_step{"starting"};

bool check(bool holds, const std::string& what) {
  if (!holds) std::fprintf(stderr, "issue card: %s (at step: %s)\n", what.c_str(), current_step.load());
  return holds;
}

// A chat model that asks for report_issue in its first streamed reply and answers the tool's
// result with a line of text. It records the bodies of the streamed requests.
class ReportingModel {
 public:
  explicit ReportingModel(runtime::Runtime& runtime) {
    auto server = net::HttpServer::start(runtime.executor(), [this](const net::Request& request, net::ResponseWriter& writer) {
      return serve(this, request.body, writer);
    });
    if (!server) std::abort();
    server_ = std::move(*server);
  }
  ~ReportingModel() { server_->stop(); }

  std::string base() const { return server_->base_url() + "/v1"; }
  std::vector<std::string> streamed_bodies() const {
    std::lock_guard lock(mutex_);
    return streamed_;
  }

 private:
  static std::string chunk(const Json& delta, const char* finish) {
    Json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish == nullptr ? Json(nullptr) : Json(finish);
    return net::sse_event(Json{{"id", "card"}, {"object", "chat.completion.chunk"}, {"choices", Json::array({choice})}}.dump());
  }
  static std::vector<std::string> tool_call_reply() {
    const Json arguments = {{"title", "Crash when the chat opens"},
                            {"description", "The app crashed when I opened the chat."},
                            {"labels", "bug"}};
    const Json call = {{"index", 0},
                       {"id", "call_report"},
                       {"type", "function"},
                       {"function", {{"name", "report_issue"}, {"arguments", arguments.dump()}}}};
    return {chunk({{"tool_calls", Json::array({call})}}, nullptr), chunk(Json::object(), "tool_calls")};
  }
  static std::vector<std::string> text_reply() { return {chunk({{"content", "Done."}}, "stop")}; }
  static net::Response memory_answer() {
    const nlohmann::ordered_json message = {{"role", "assistant"}, {"content", "{\"memories\":[]}"}};
    const nlohmann::ordered_json choice = {{"index", 0}, {"message", message}};
    return net::json_response(200, {{"choices", nlohmann::ordered_json::array({choice})}});
  }
  static bool is_streamed(const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    return request.is_object() && request.contains("stream") && request["stream"] == true;
  }
  static constexpr std::string_view kStreamEnd = "[DONE]";

  static boost::asio::awaitable<void> serve(ReportingModel* self, std::string body, net::ResponseWriter& writer) {
    if (!is_streamed(body)) {
      co_await writer.send(memory_answer());
      co_return;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->streamed_.push_back(body);
    }
    const auto pieces = body.find("tool_call_id") == std::string::npos ? tool_call_reply() : text_reply();
    if (!co_await writer.start_stream(200, net::event_stream_headers())) co_return;
    for (const auto& piece : pieces) {
      if (!co_await writer.write_chunk(piece)) co_return;
    }
    const std::string end = net::sse_event(kStreamEnd);
    if (!co_await writer.write_chunk(end)) co_return;
    co_await writer.finish();
  }

  std::unique_ptr<net::HttpServer> server_;
  mutable std::mutex mutex_;
  std::vector<std::string> streamed_;
};

// A gh that writes its arguments, each ended by a NUL byte, to one new file of `calls` a run,
// and prints the address of the new issue.
void install_recording_gh(const fs::path& bin, const fs::path& calls) {
  fs::create_directories(bin);
  fs::create_directories(calls);
  const fs::path program = bin / "gh";
  std::ofstream(program) << fmt::format(
      "#!/bin/sh\n"
      "n=$(ls '{0}' | wc -l)\n"
      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{0}/call-$n'\n"
      "echo '{1}'\n",
      calls.string(), kIssueUrl);
  fs::permissions(program, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
}

std::vector<std::vector<std::string>> recorded_calls(const fs::path& calls) {
  std::vector<std::vector<std::string>> out;
  std::error_code error;
  for (fs::directory_iterator it(calls, error), end; !error && it != end; it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    out.push_back(std::move(arguments));
  }
  return out;
}

std::string argument_after(const std::vector<std::string>& arguments, std::string_view flag) {
  const auto at = std::find(arguments.begin(), arguments.end(), flag);
  return at != arguments.end() && at + 1 != arguments.end() ? *(at + 1) : std::string("<missing>");
}

void seed_log(const fs::path& home) {
  std::ofstream(home / "zanvel.log", std::ios::app)
      << "github: token " << kToken << " saved\n"
      << "provider: GET https://generativelanguage.googleapis.com/v1/models?key=" << kKeyValue << " failed\n"
      << "chat: crashed while opening\n";
}

template <class T>
selftest::TaskReply<T> on_main(const selftest::AppHandle& app, std::function<selftest::TaskReply<T>(shell::Shell&)> task) {
  return selftest::on_main_thread<T>(app, "schedule", "receive", std::move(task));
}

std::shared_ptr<shell::Window> await_card_window(const selftest::AppHandle& app, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto found = on_main<std::shared_ptr<shell::Window>>(
        app, [](shell::Shell& shell) -> selftest::TaskReply<std::shared_ptr<shell::Window>> { return shell.window(kCardLabel); });
    if (found && *found) return *found;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

bool await_closed(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto closed = on_main<bool>(app, [window](shell::Shell&) -> selftest::TaskReply<bool> { return window->is_closed(); });
    if (closed && *closed) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// What the card shows: {"repository", "title", "body", "focused"} from its page, once the body
// is there and the focus has settled.
constexpr std::string_view kCardScript = R"JS((() => {
  const text = (selector) => document.querySelector(selector)?.textContent ?? "";
  const shown = { repository: text(".issue-card-repository"), title: text(".issue-card-title"), body: text(".issue-card-body"),
                  focused: document.activeElement?.className ?? "" };
  return JSON.stringify(shown);
})())JS";

Json await_card(const Page& page) {
  Json shown;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    shown = Json::parse(page.evaluate(std::string(kCardScript)).value_or("{}"), nullptr, false);
    // The focus moves to Cancel just after the card first paints.
    if (shown.is_object() && !shown.value("body", "").empty() && shown.value("focused", "") == "issue-card-cancel") break;
    std::this_thread::sleep_for(50ms);
  }
  return shown;
}

// True when at least 1 % of the image is off its most common colour, in 8 colours or more.
bool shows_text(const selftest::shots::RgbaImage& image) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    ++counts[(std::uint32_t{image.rgba[i]} << 16) | (std::uint32_t{image.rgba[i + 1]} << 8) | image.rgba[i + 2]];
  }
  std::size_t most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  const std::size_t pixels = image.rgba.size() / 4;
  return pixels > 0 && counts.size() >= 8 && (pixels - most) * 100 >= pixels;
}

bool keep_screenshot(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window) {
  current_step = "capturing the card";
  const fs::path path = fs::current_path() / "test-output" / "issue-confirm-card.png";
  std::string problem = "no capture";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto captured = selftest::shots::capture_window(app, window);
    if (!captured) {
      problem = captured.error();
    } else if (shows_text(*captured)) {
      auto written = selftest::shots::write_png(path, captured->width, captured->height, captured->rgba);
      std::fprintf(stderr, "issue card: screenshot at %s\n", path.c_str());
      return check(written.has_value(), "saving the screenshot: " + (written ? "" : written.error()));
    } else {
      problem = "the capture shows no text";
    }
    std::this_thread::sleep_for(100ms);
  }
  return check(false, "the card's screenshot: " + problem);
}

// One key press and release, as the keyboard gives them to the focused window.
bool press_escape(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window) {
  auto sent = on_main<bool>(app, [window](shell::Shell&) -> selftest::TaskReply<bool> {
    if (window->is_closed() || gtk_widget_get_window(window->gtk_window()) == nullptr) return false;
    GtkWidget* widget = window->gtk_window();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = GDK_KEY_Escape;
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), GDK_KEY_Escape,
                                            &keys, &count) &&
          count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      }
      g_free(keys);
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    return true;
  });
  return sent && *sent;
}

enum class Answer { Open, Cancel, Escape, Close };

void PrintTo(Answer answer, std::ostream* out) {
  constexpr std::array<const char*, 4> kNames = {"Open issue", "Cancel", "Escape", "closing"};
  *out << kNames.at(static_cast<std::size_t>(answer));
}

bool give_answer(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& card, const Page& page, Answer answer) {
  const auto click = [&](std::string_view button) {
    const std::string script = fmt::format(
        R"JS((() => {{ const b = document.querySelector("{}"); if (!b) return "none"; b.click(); return "clicked"; }})())JS", button);
    return page.evaluate(script) == chat_window::shot_page::detail::Outcome("clicked");
  };
  switch (answer) {
    case Answer::Open: return click(".issue-card-open");
    case Answer::Cancel: return click(".issue-card-cancel");
    case Answer::Escape: return press_escape(app, card);
    case Answer::Close: {
      auto asked = on_main<bool>(app, [card](shell::Shell&) -> selftest::TaskReply<bool> {
        if (card->is_closed()) return false;
        gtk_window_close(GTK_WINDOW(card->gtk_window()));
        return true;
      });
      return asked && *asked;
    }
  }
  return false;
}

bool report_through_the_card(const selftest::AppHandle& app, const ReportingModel& model, const fs::path& calls, Answer answer) {
  current_step = "opening the chat window";
  auto chat = chat_window::testing::open_chat_window(app);
  if (!check(chat.has_value(), chat ? "" : chat.error())) return false;
  Page chat_page(app, *chat);
  if (!check(chat_page.watch(30s, [](const auto& state) { return state.composer; }).held, "the composer never showed")) return false;
  current_step = "asking for the report";
  if (!check(chat_page.type_into_composer("Report that crash") && chat_page.click_send(), "typing and sending failed")) return false;

  current_step = "waiting for the card";
  auto card = await_card_window(app, 30s);
  if (!check(card != nullptr, "no confirmation card opened")) return false;
  Page card_page(app, card);
  const Json shown = await_card(card_page);
  const std::string body = shown.value("body", "");
  bool held = check(!body.empty(), "the card shows no body: " + shown.dump());
  held &= check(shown.value("repository", "") == "zanvel/zanvel", "the card's repository: " + shown.dump());
  held &= check(shown.value("title", "") == "Crash when the chat opens", "the card's title: " + shown.dump());
  held &= check(body.starts_with("The app crashed when I opened the chat.\n\n### Environment\n- **Zanvel:** 0.1.7"),
                "the body's start: " + body);
  held &= check(body.find("chat: crashed while opening") != std::string::npos, "the body lacks the log tail: " + body);
  held &= check(body.find(kToken) == std::string::npos && body.find("token [redacted] saved") != std::string::npos,
                "the token is not redacted: " + body);
  held &= check(body.find(kKeyValue) == std::string::npos && body.find("key=[REDACTED]") != std::string::npos,
                "the key is not redacted: " + body);
  held &= check(shown.value("focused", "") == "issue-card-cancel", "the focus is on: " + shown.value("focused", ""));
  held &= keep_screenshot(app, card);

  current_step = "answering the card";
  held &= check(give_answer(app, card, card_page, answer), "the answer could not be given");
  held &= check(await_closed(app, card), "the card stayed open after its answer");

  current_step = "waiting for the model to get the tool's result";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && model.streamed_bodies().size() < 2) std::this_thread::sleep_for(50ms);
  const auto bodies = model.streamed_bodies();
  if (!check(bodies.size() == 2, fmt::format("the model was asked {} times", bodies.size()))) return false;
  const auto runs = recorded_calls(calls);
  if (answer == Answer::Open) {
    held &= check(runs.size() == 1, fmt::format("gh ran {} times", runs.size()));
    if (runs.size() == 1) {
      held &= check(runs[0].size() >= 2 && runs[0][0] == "issue" && runs[0][1] == "create", "gh's command: " + fmt::format("{}", fmt::join(runs[0], " ")));
      held &= check(argument_after(runs[0], "--repo") == "zanvel/zanvel", "gh's repository");
      held &= check(argument_after(runs[0], "--body") == body, "gh's body is not the body shown: " + argument_after(runs[0], "--body"));
      held &= check(argument_after(runs[0], "--label") == "bug", "gh's label");
    }
    held &= check(bodies[1].find(kIssueUrl) != std::string::npos, "the model did not get the issue's address");
  } else {
    held &= check(runs.empty(), fmt::format("gh ran {} times after a decline", runs.size()));
    held &= check(bodies[1].find("Cancelled: did not open a GitHub issue.") != std::string::npos,
                  "the model did not get the decline");
  }
  return held;
}

[[noreturn]] void run_card_app(const char* name, Answer answer) {
  std::thread([] {
    std::this_thread::sleep_for(100s);
    std::fprintf(stderr, "issue card: no result in time, at step: %s\n", current_step.load());
    std::_Exit(3);
  }).detach();
  auto home = home::resolve_dir();
  if (!home) std::_Exit(2);
  const fs::path calls = *home / "gh-calls";
  install_recording_gh(*home / "bin", calls);
  auto runtime = runtime::Runtime::create();
  if (!runtime) std::_Exit(2);
  ReportingModel model(**runtime);

  auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(),
                                                           commands::CoreHandles{nullptr, nullptr, runtime->get()});
  app::StartupState state;
  state.runtime = runtime->get();
  state.args = {"zanvel"};
  auto steps = chat_window::testing::chat_startup_steps(model.base());
  const auto chat_step = std::find_if(steps.begin(), steps.end(), [](const auto& step) { return step.name == "chat state"; });
  steps.insert(chat_step, {"issue cards", app::OnFailure::Stop, app::steps::build_issue_cards});
  selftest::WindowedTest test;
  test.name = name;
  test.invoke = commands::invoke_handler(dispatcher);
  test.setup = [&](shell::Shell& shell, const selftest::StartBody&) -> std::expected<void, std::string> {
    dispatcher->attach_app(shell);
    state.shell = &shell;
    auto ran = app::run_steps(state, steps);
    seed_log(*home);
    return ran;
  };
  test.body = [&](const selftest::AppHandle& app) { return report_through_the_card(app, model, calls, answer); };
  const bool passed = selftest::run_windowed(std::move(test));
  std::fflush(nullptr);
  std::_Exit(passed ? 0 : 1);
}

class IssueConfirmWindow : public ::testing::TestWithParam<Answer> {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display";
  }
};

TEST_P(IssueConfirmWindow, TheCardShowsTheRedactedBodyAndOnlyOpenIssueRunsGh) {
  const Answer answer = GetParam();
  util::testing::expect_in_fresh_process([answer]() -> bool { run_card_app("issue confirm card", answer); });
}

INSTANTIATE_TEST_SUITE_P(Answers, IssueConfirmWindow,
                         ::testing::Values(Answer::Open, Answer::Cancel, Answer::Escape, Answer::Close),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                           switch (info.param) {
                             case Answer::Open: return std::string("OpenIssue");
                             case Answer::Cancel: return std::string("Cancel");
                             case Answer::Escape: return std::string("Escape");
                             case Answer::Close: return std::string("Closing");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace zanvel::issue_confirm
