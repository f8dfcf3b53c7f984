#include "app/selftest/page_texts.h"

#include <webkit2/webkit2.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/shell/window.h"
#include "core/json/reader.h"
#include "core/runtime/oneshot.h"

namespace zanvel::selftest {
namespace {

using namespace std::chrono_literals;
using TextsReply = std::expected<std::vector<std::string>, std::string>;
using Sender = runtime::OneshotSender<TextsReply>;

constexpr auto kAnswerLimit = 10s;

std::string texts_script(std::string_view selector) {
  return "JSON.stringify(Array.from(document.querySelectorAll(" + nlohmann::json(std::string(selector)).dump() +
         "), (element) => element.innerText))";
}

TextsReply read_texts(const std::string& text) {
  auto parsed = json::parse_ordered(text);
  if (!parsed || !parsed->is_array()) return std::unexpected("the page's texts are not a list: " + text);
  std::vector<std::string> texts;
  for (const auto& entry : *parsed) {
    texts.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
  }
  return texts;
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sender> sender(static_cast<Sender*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    sender->send(std::unexpected(std::string("the page's texts: ") + (error != nullptr ? error->message : "no value")));
    g_clear_error(&error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  sender->send(read_texts(text));
  g_free(text);
  g_object_unref(value);
}

}  // namespace

TextsReply element_texts(const AppHandle& app, const std::shared_ptr<shell::Window>& window, std::string_view selector) {
  auto [sender, receiver] = runtime::oneshot<TextsReply>();
  auto held = std::make_shared<Sender>(std::move(sender));
  const std::string script = texts_script(selector);
  bool posted = app.post([held, window, script](shell::Shell&) {
    if (window->web_view() == nullptr) {
      held->send(std::unexpected(std::string("the page's texts: the window is closed")));
      return;
    }
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        on_evaluated, new Sender(std::move(*held)));
  });
  if (!posted) return std::unexpected(std::string("the page's texts: the event loop is not running"));
  held.reset();
  auto answer = receiver.wait_for(kAnswerLimit);
  if (!answer) return std::unexpected(std::string("the page's texts: no answer in time"));
  if (!*answer) return std::unexpected(std::string("the page's texts: no answer"));
  return std::move(**answer);
}

std::string fold_space(std::string_view text) {
  std::string folded;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      space = !folded.empty();
      continue;
    }
    if (space) folded.push_back(' ');
    space = false;
    folded.push_back(c);
  }
  return folded;
}

std::optional<std::string> first_missing(const std::vector<std::string>& seeded, const std::vector<std::string>& shown) {
  std::vector<std::string> folded_shown;
  for (const std::string& text : shown) folded_shown.push_back(fold_space(text));
  for (const std::string& text : seeded) {
    const std::string wanted = fold_space(text);
    bool found = false;
    for (const std::string& candidate : folded_shown) {
      if (!wanted.empty() && candidate.find(wanted) != std::string::npos) {
        found = true;
        break;
      }
    }
    if (!found) return text;
  }
  return std::nullopt;
}

}  // namespace zanvel::selftest
