// What every window of the shell holds back from its web view: the view's own context menu (a
// text field keeps its editing entries), the reload keys, and a close that would cut the page off
// before it could keep what it holds. Main thread only.
#pragma once

#include <chrono>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zanvel::shell {

// How long a closing window waits for its page before it goes anyway.
inline constexpr std::chrono::milliseconds kPageCloseLimit{5000};

// Installs the guards on `window` and its web view `view`. A close asked for by the user (the
// window manager's close) hides the window at once, lets the page run its "beforeunload"
// handlers, then destroys the window, at the latest after kPageCloseLimit.
void guard_page(GtkWidget* window, WebKitWebView* view);

}  // namespace zanvel::shell
