#include "app/shell/page_guards.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zanvel::shell {
namespace {

constexpr const char* kClosingKey = "zanvel-closing";

// The pending close of one window: the limit's timer, while the page is asked.
struct Closing {
  guint timer = 0;
};

bool is_navigation(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

// Only a text field's menu shows, and without the entries that would move or reload the page.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (is_navigation(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

bool is_reload_key(const GdkEventKey* key) {
  const guint modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  const guint value = gdk_keyval_to_lower(key->keyval);
  if (value == GDK_KEY_F5) return true;
  return (modifiers & GDK_CONTROL_MASK) != 0 && value == GDK_KEY_r;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer) { return is_reload_key(key) ? TRUE : FALSE; }

gboolean on_close_limit(gpointer data) {
  auto* window = static_cast<GtkWidget*>(data);
  static_cast<Closing*>(g_object_get_data(G_OBJECT(window), kClosingKey))->timer = 0;
  gtk_widget_destroy(window);
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer view) {
  auto* closing = static_cast<Closing*>(g_object_get_data(G_OBJECT(window), kClosingKey));
  if (closing->timer == 0) {
    gtk_widget_hide(window);
    closing->timer = g_timeout_add(static_cast<guint>(kPageCloseLimit.count()), on_close_limit, window);
    webkit_web_view_try_close(WEBKIT_WEB_VIEW(view));
  }
  return TRUE;
}

// The page let go: the window goes now.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void on_destroy(GtkWidget* window, gpointer) {
  auto* closing = static_cast<Closing*>(g_object_get_data(G_OBJECT(window), kClosingKey));
  if (closing != nullptr && closing->timer != 0) {
    g_source_remove(closing->timer);
    closing->timer = 0;
  }
}

}  // namespace

void guard_page(GtkWidget* window, WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(window), kClosingKey, new Closing{},
                         [](gpointer data) { delete static_cast<Closing*>(data); });
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
}

}  // namespace zanvel::shell
