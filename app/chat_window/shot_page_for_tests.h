// Test support for the chat window's screenshot test: the chat page as a test thread sees it.
// Scripts run in the page's web view on the main thread and their string result comes back to
// the calling thread (each wait bounded); PageState is what the page shows, read from its DOM.
// For tests only; call Page's methods from a test thread, never from the main thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "app/selftest/app_handle.h"
#include "app/shell/window.h"
#include "core/runtime/oneshot.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <webkit2/webkit2.h>

namespace zanvel::chat_window::shot_page {

// A box in CSS pixels of the page's viewport.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  Rect scaled(double scale) const { return {x * scale, y * scale, width * scale, height * scale}; }
};

struct PageState {
  bool composer = false;    // the composer's text area is there
  bool send_ready = false;  // the send button takes a click
  bool replying = false;    // the stop button shows
  std::vector<std::string> titles;   // the chat list's titles
  std::vector<std::string> users;    // the user messages' texts
  std::vector<std::string> replies;  // the replies' rendered texts
  std::vector<std::string> codes;    // the code blocks of the last reply
  std::vector<std::string> strong;   // the emphasised words of the last reply
  std::vector<std::string> turn_events;  // the kinds of "chat-turn-event" the page received
  Rect reply_rect;                   // the last reply's bubble
  Rect code_rect;                    // its first code card
  bool reply_in_view = false;        // the bubble lies wholly inside the viewport
  double scale = 1;
  std::string text;                  // the page's whole rendered text
};

// The page's state as one JSON text.
inline constexpr std::string_view kStateScript = R"JS((() => {
  const texts = (root, selector) => root ? Array.from(root.querySelectorAll(selector), (e) => e.innerText) : [];
  const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
  const replies = document.querySelectorAll(".chat-bubble--zanvel");
  const last = replies.length > 0 ? replies[replies.length - 1] : null;
  const reply = box(last);
  return JSON.stringify({
    composer: document.querySelector(".chat-composer-input") !== null,
    sendReady: document.querySelector(".drop-send-btn--ready:not([disabled])") !== null,
    replying: document.querySelector(".chat-stop-btn") !== null,
    titles: texts(document, ".chat-summary-title"),
    users: texts(document, ".chat-user-text"),
    replies: texts(document, ".chat-bubble--zanvel"),
    codes: texts(last, ".md-code-pre"),
    strong: texts(last, "strong"),
    turnEvents: window.__shotTurnEvents || [],
    replyRect: reply,
    codeRect: box(last && last.querySelector(".md-code-card")),
    replyInView: reply !== null && reply.y >= 0 && reply.y + reply.height <= window.innerHeight,
    scale: window.devicePixelRatio,
    text: document.body ? document.body.innerText : "",
  });
})())JS";

// Records the kind of every "chat-turn-event" the page gets, through the page's own shell API.
inline constexpr std::string_view kRecordTurnEventsScript = R"JS((() => {
  window.__shotTurnEvents = [];
  window.__zanvelShell.listen("chat-turn-event", (e) => window.__shotTurnEvents.push(String(e.payload && e.payload.kind)))
    .then(() => { window.__shotListening = true; });
  return "listening";
})())JS";

inline constexpr std::string_view kListeningScript = R"JS(window.__shotListening === true ? "yes" : "no")JS";

inline constexpr std::string_view kClickSendScript = R"JS((() => {
  const button = document.querySelector(".drop-send-btn--ready:not([disabled])");
  if (!button) return "no button";
  button.click();
  return "clicked";
})())JS";

// Sets the composer's text as typing does, so that the page's own change handler sees it.
inline std::string type_script(std::string_view text) {
  return fmt::format(R"JS((() => {{
  const area = document.querySelector(".chat-composer-input");
  if (!area) return "no composer";
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, {});
  area.dispatchEvent(new Event("input", {{ bubbles: true }}));
  return "typed";
}})())JS",
                     nlohmann::json(std::string(text)).dump());
}

namespace detail {

using Outcome = std::expected<std::string, std::string>;

struct Evaluation {
  runtime::OneshotSender<Outcome> sender;
};

inline void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Evaluation>> evaluation(static_cast<std::shared_ptr<Evaluation>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    std::string message = error != nullptr ? error->message : "the script gave no value";
    g_clear_error(&error);
    (*evaluation)->sender.send(std::unexpected(std::move(message)));
    return;
  }
  gchar* text = jsc_value_to_string(value);
  (*evaluation)->sender.send(std::string(text != nullptr ? text : ""));
  g_free(text);
  g_object_unref(value);
}

inline std::vector<std::string> strings_at(const nlohmann::json& value, const char* key) {
  std::vector<std::string> out;
  if (!value.contains(key) || !value[key].is_array()) return out;
  for (const auto& item : value[key]) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return out;
}

inline Rect rect_at(const nlohmann::json& value, const char* key) {
  if (!value.contains(key) || !value[key].is_object()) return {};
  const auto& box = value[key];
  return {box.value("x", 0.0), box.value("y", 0.0), box.value("width", 0.0), box.value("height", 0.0)};
}

inline PageState read_state(const nlohmann::json& value) {
  PageState state;
  state.composer = value.value("composer", false);
  state.send_ready = value.value("sendReady", false);
  state.replying = value.value("replying", false);
  state.titles = strings_at(value, "titles");
  state.users = strings_at(value, "users");
  state.replies = strings_at(value, "replies");
  state.codes = strings_at(value, "codes");
  state.strong = strings_at(value, "strong");
  state.turn_events = strings_at(value, "turnEvents");
  state.reply_rect = rect_at(value, "replyRect");
  state.code_rect = rect_at(value, "codeRect");
  state.reply_in_view = value.value("replyInView", false);
  state.scale = value.value("scale", 1.0);
  state.text = value.value("text", std::string());
  return state;
}

}  // namespace detail

// The last state a watch read and whether its condition held before the limit.
struct Watched {
  bool held = false;
  PageState state;
  std::string error;  // the last failure to read the state, if any
  std::string describe() const {
    return fmt::format("{}page text [{}], turn events [{}]", error.empty() ? "" : error + "; ", state.text,
                       fmt::join(state.turn_events, ","));
  }
};

class Page {
 public:
  Page(selftest::AppHandle app, std::shared_ptr<shell::Window> window) : app_(std::move(app)), window_(std::move(window)) {}

  // Runs `script` in the page and gives its value as text; waits at most `limit`.
  detail::Outcome evaluate(std::string script, std::chrono::seconds limit = std::chrono::seconds(10)) const {
    auto [sender, receiver] = runtime::oneshot<detail::Outcome>();
    auto evaluation = std::make_shared<detail::Evaluation>(detail::Evaluation{std::move(sender)});
    const bool posted = app_.post([evaluation, window = window_, script = std::move(script)](shell::Shell&) {
      if (window->is_closed()) {
        evaluation->sender.send(std::unexpected(std::string("the chat window is closed")));
        return;
      }
      webkit_web_view_evaluate_javascript(window->web_view(), script.data(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, detail::on_evaluated,
                                          new std::shared_ptr<detail::Evaluation>(evaluation));
    });
    evaluation.reset();
    if (!posted) return std::unexpected(std::string("the event loop is not running"));
    auto answer = receiver.wait_for(limit);
    if (!answer) return std::unexpected(std::string("the script gave no answer in time"));
    if (!*answer) return std::unexpected(std::string("the script was dropped unanswered"));
    return std::move(**answer);
  }

  // Reads the page's state until `done` holds or `limit` passes.
  Watched watch(std::chrono::seconds limit, const std::function<bool(const PageState&)>& done) const {
    Watched watched;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto text = evaluate(std::string(kStateScript));
      if (!text) {
        watched.error = text.error();
      } else {
        const auto value = nlohmann::json::parse(*text, nullptr, false);
        if (value.is_object()) {
          watched.error.clear();
          watched.state = detail::read_state(value);
          if (done(watched.state)) {
            watched.held = true;
            return watched;
          }
        } else {
          watched.error = "the state is no JSON object: " + *text;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return watched;
  }

  bool record_turn_events(std::chrono::seconds limit) const {
    if (evaluate(std::string(kRecordTurnEventsScript)) != detail::Outcome("listening")) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (evaluate(std::string(kListeningScript)) == detail::Outcome("yes")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool type_into_composer(std::string_view text) const { return evaluate(type_script(text)) == detail::Outcome("typed"); }
  bool click_send() const { return evaluate(std::string(kClickSendScript)) == detail::Outcome("clicked"); }

 private:
  selftest::AppHandle app_;
  std::shared_ptr<shell::Window> window_;
};

}  // namespace zanvel::chat_window::shot_page
