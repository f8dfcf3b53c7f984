// Pieces of the shell shared between its own source files; not for use outside app/shell/.
// Main thread only.
#pragma once

#include <string_view>

#include "app/shell/shell.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace zanvel::shell {

struct Shell::Internals {
  // Injects the page-side API for `window` and answers its messages.
  static void attach_bridge(Shell& shell, Window& window, WebKitUserContentManager* manager);
  // Hands a page's event to the core's listeners that accept its window and to every page that
  // listens to it. The event's grant was checked before.
  static void deliver_page_event(Shell& shell, const PageEvent& event);
  // Tells the core's listeners of kWebProcessEndedEvent that accept `window` why its web process ended.
  static void deliver_web_process_ended(Shell& shell, const Window& window, std::string_view reason);
  static void forget(Shell& shell, const Window& window) { shell.forget(window); }
  static const PagePermissions& permissions(Shell& shell) { return shell.permissions_; }
  static const UrlOpener& opener(Shell& shell) { return shell.opener_; }
  static const InvokeHandler& invoke(Shell& shell) { return shell.invoke_; }
  static bool has_scheme(const Shell& shell, std::string_view scheme) {
    return shell.schemes_.contains(scheme);
  }
};

// Reaches the private parts of a Window for the shell's own callbacks.
struct WindowAccess {
  // `fixed_size`: the logical size of a window the user cannot resize.
  static void set_widgets(Window& window, GtkWidget* widget, WebKitWebView* view, PageLoadHandler on_load,
                          std::optional<Size> fixed_size);
  static void add_page_listener(Window& window, std::string_view event);
  static void remove_page_listener(Window& window, std::string_view event);
  // The window's GTK widgets are gone; forget them and the label.
  static void destroyed(Window& window, Shell& shell);
  static void page_load(Window& window, PageLoad load);
};

// Local when the view shows a page of the shell's own scheme and host.
PageOrigin origin_of(WebKitWebView* view);

// Builds the GTK window and web view of `window` from `settings`.
std::expected<void, ShellError> build_window(Shell& shell, Window& window, WebKitWebView* anchor,
                                             const WindowSettings& settings);

}  // namespace zanvel::shell
