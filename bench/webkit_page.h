// Main-thread helpers of the window benchmarks: a script evaluated in a window's page and the
// first load of a page, each waited for by running the main loop. Call on the main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <webkit2/webkit2.h>

namespace zanvel::bench {

// The script's value as text, or none when it failed or gave nothing within `limit`.
inline std::optional<std::string> evaluate_in(shell::Window& window, const std::string& script,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  struct Outcome {
    bool done = false;
    std::optional<std::string> text;
  };
  auto outcome = std::make_shared<Outcome>();
  auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) {
      gchar* text = jsc_value_to_string(value);
      (*held)->text = text != nullptr ? text : "";
      g_free(text);
      g_object_unref(value);
    }
    g_clear_error(&error);
    (*held)->done = true;
  };
  webkit_web_view_evaluate_javascript(window.web_view(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, finished, new std::shared_ptr<Outcome>(outcome));
  if (!shell::testing::pump_until([&] { return outcome->done; }, limit)) return std::nullopt;
  return outcome->text;
}

// Counts the finished loads of a window's web view; connect it right after the window is made.
class LoadWatch {
 public:
  explicit LoadWatch(shell::Window& window) {
    g_signal_connect_data(window.web_view(), "load-changed", G_CALLBACK(on_load_changed),
                          new std::shared_ptr<int>(finished_),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<int>*>(data); },
                          GConnectFlags(0));
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return shell::testing::pump_until([&] { return *finished_ > 0; }, limit);
  }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) ++**static_cast<std::shared_ptr<int>*>(data);
  }
  std::shared_ptr<int> finished_ = std::make_shared<int>(0);
};

// Closes the window and runs the loop until the shell has let it go.
inline void close_and_wait(shell::Shell& app, const std::shared_ptr<shell::Window>& window) {
  const std::string label = window->label();
  (void)window->close();
  shell::testing::pump_until([&] { return app.window(label) == nullptr; }, std::chrono::seconds(5));
}

}  // namespace zanvel::bench
