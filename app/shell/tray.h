// A tray icon (Ayatana AppIndicator, a StatusNotifierItem) with a menu that can be replaced at
// any time. Where no StatusNotifier host runs on the session bus, creating a tray logs
// "tray: no StatusNotifier host; tray icon not shown" once per process and still succeeds.
// Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/error.h"

typedef struct _AppIndicator AppIndicator;

namespace zanvel::shell {

struct TrayMenuItem {
  enum class Kind { Action, Separator };
  Kind kind = Kind::Action;
  std::string id;
  std::string text;
  bool enabled = true;
  // Runs on the main thread when the item is chosen.
  std::function<void()> on_activate;
};

class Tray {
 public:
  // `icon` is an icon name or the full path of an image file.
  static std::expected<std::unique_ptr<Tray>, ShellError> create(std::string id, std::string icon,
                                                                 std::string title);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  const std::string& id() const { return id_; }
  void set_menu(std::vector<TrayMenuItem> items);
  void set_icon(std::string_view icon);
  void set_tooltip(std::string_view text);
  const std::vector<TrayMenuItem>& menu() const { return items_; }

 private:
  explicit Tray(std::string id) : id_(std::move(id)) {}
  std::string id_;
  AppIndicator* indicator_ = nullptr;
  std::vector<TrayMenuItem> items_;
};

// Trays by id, so that a menu can be replaced by whoever knows the id. Main thread only.
class Trays {
 public:
  std::expected<Tray*, ShellError> create(std::string id, std::string icon, std::string title);
  Tray* find(std::string_view id) const;
  void remove(std::string_view id);

 private:
  std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays_;
};

// True when a StatusNotifier watcher owns its name on the session bus.
bool status_notifier_host_present();

}  // namespace zanvel::shell
