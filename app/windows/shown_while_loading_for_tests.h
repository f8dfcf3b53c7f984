// Test support for windows shown once their page has loaded: whether a window was visible at
// each step of its page's load and as each of the page's files was served. Header only, so that
// it stays out of the program. Main thread only.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/page_scheme.h"
#include "app/shell/shell.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zanvel::shell::testing {

class ShownWhileLoading {
 public:
  // From now on serves the pages' files from `assets`, noting whether the window of `label` was
  // visible as each was served.
  ShownWhileLoading(Shell& shell, AssetTable assets, std::string label) : served_(std::make_shared<std::vector<Served>>()) {
    // The shell keeps the handler: it holds what it needs.
    auto handler = [&shell, assets = std::move(assets), label = std::move(label), served = served_](std::string_view path) {
      auto window = shell.window(label);
      served->push_back({std::string(path), window && window->is_visible().value_or(false)});
      return assets.serve(path);
    };
    (void)shell.register_scheme(kPageScheme, std::move(handler));
  }
  ShownWhileLoading(const ShownWhileLoading&) = delete;
  ShownWhileLoading& operator=(const ShownWhileLoading&) = delete;
  ~ShownWhileLoading() {
    if (auto window = watched_.lock(); window && !window->is_closed()) g_signal_handler_disconnect(window->web_view(), handler_);
  }

  // Follows the load steps of `window`'s view, each seen after the window's own handlers: call
  // it right after the window is made.
  void watch(const std::shared_ptr<Window>& window) {
    watched_ = window;
    handler_ = g_signal_connect(window->web_view(), "load-changed", G_CALLBACK(on_load_changed), this);
  }

  bool finished() const { return visible_at_.contains(WEBKIT_LOAD_FINISHED); }

  // The paths of the files served so far, in order.
  std::vector<std::string> served_paths() const {
    std::vector<std::string> paths;
    for (const Served& file : *served_) paths.push_back(file.path);
    return paths;
  }

  // Empty when the window stayed hidden until its load finished, then showed, with its document,
  // a stylesheet and a script served while it was hidden; else what went otherwise.
  std::string faults() const {
    std::string found;
    for (WebKitLoadEvent early : {WEBKIT_LOAD_STARTED, WEBKIT_LOAD_REDIRECTED, WEBKIT_LOAD_COMMITTED}) {
      if (visible_at_.contains(early) && visible_at_.at(early)) found += "shown at load step " + std::to_string(early) + "; ";
    }
    if (!finished() || !visible_at_.at(WEBKIT_LOAD_FINISHED)) found += "not shown once loaded; ";
    for (std::string_view ending : {"/index.html", ".css", ".js"}) {
      if (!served_hidden(ending)) found += "no '" + std::string(ending) + "' served while hidden; ";
    }
    return found;
  }

 private:
  struct Served {
    std::string path;
    bool shown;
  };

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    static_cast<ShownWhileLoading*>(data)->visible_at_[event] =
        gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }

  bool served_hidden(std::string_view ending) const {
    return std::ranges::any_of(*served_, [&](const Served& file) { return !file.shown && file.path.ends_with(ending); });
  }

  std::shared_ptr<std::vector<Served>> served_;
  std::map<WebKitLoadEvent, bool> visible_at_;
  std::weak_ptr<Window> watched_;
  gulong handler_ = 0;
};

}  // namespace zanvel::shell::testing
