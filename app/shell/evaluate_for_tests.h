// Test support for window tests: a script's value in a window's page. Header only, so that it
// stays out of the program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "app/shell/pump_for_tests.h"
#include "app/shell/window.h"

namespace zanvel::shell::testing {

// The string value of `expression` in the page; none when the page gives none in time.
inline std::optional<std::string> evaluate(shell::Window& window, const std::string& expression) {
  struct Evaluation {
    bool done = false;
    std::optional<std::string> value;
  };
  auto evaluation = std::make_shared<Evaluation>();
  auto finished = [](GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Evaluation>> held(static_cast<std::shared_ptr<Evaluation>*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
      gchar* text = jsc_value_to_string(value);
      (*held)->value = text;
      g_free(text);
      g_object_unref(value);
    }
    g_clear_error(&error);
    (*held)->done = true;
  };
  webkit_web_view_evaluate_javascript(window.web_view(), expression.c_str(), -1, nullptr, nullptr, nullptr, finished,
                                      new std::shared_ptr<Evaluation>(evaluation));
  pump_until([&] { return evaluation->done; });
  return evaluation->value;
}

}  // namespace zanvel::shell::testing
