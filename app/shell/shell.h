// The application handle of the window shell: the shared web context, the windows by label, the
// page-side API (invoke, listen, emit, start dragging) with its permission checks, events both
// ways, the managed states and the opener. One per process, built and used on the main thread;
// `emit_all`, `emit_to` and `states` are safe from any thread (emits are posted to the main loop).
//
// The page-side API is injected into the top frame of every page of the shell's own scheme as
// `window.__zanvelShell` (frames get none, and cannot post as their window):
//   invoke(command, args = {})   -> Promise of the reply; rejects with the error message string
//   listen(event, handler)       -> Promise of an async unlisten function; handler gets
//                                   { event, id, payload }
//   emit(event, payload)         -> Promise resolved when sent; rejects with the refusal when
//                                   the window's grant does not name the event
//   startDragging()              -> Promise; moves the window only while the first button is down
//   label                        -> this window's label
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/error.h"
#include "app/shell/gl_rendering.h"
#include "app/shell/managed_states.h"
#include "app/shell/opener.h"
#include "app/shell/page_scheme.h"
#include "app/shell/permissions.h"
#include "app/shell/web_memory_watch.h"
#include "app/shell/window.h"
#include "app/shell/window_settings.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace zanvel::shell {

// A command call of a page: snake_case name, camelCase JSON arguments (an object).
struct InvokeRequest {
  std::string command;
  nlohmann::ordered_json args;
  std::string window_label;
};

// The reply of a command: its JSON result, or the error message the page's promise rejects with.
using InvokeResult = std::expected<nlohmann::ordered_json, std::string>;

// Answers one invoke. Call `send` once, from any thread; a sender dropped unsent rejects the
// call with "command <name> gave no reply".
class InvokeReply {
 public:
  class State;
  explicit InvokeReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void send(InvokeResult result);

 private:
  std::shared_ptr<State> state_;
};

// Runs on the main thread for every permitted command call.
using InvokeHandler = std::function<void(InvokeRequest, InvokeReply)>;

struct PageEvent {
  std::string event;
  nlohmann::ordered_json payload;
  std::string window_label;
};

// Core-side listener of page events; runs on the main thread.
using PageEventListener = std::function<void(const PageEvent&)>;

// The label patterns of the windows whose events a core listener accepts.
using EventSenders = std::vector<std::string>;

// Given by the shell itself to the core's listeners (never to pages) when a window's web process
// ended, a crash or the memory watch's kill, and its page loads again: payload {"reason": text}.
// What the page was doing is lost; no answer it owed will come.
inline constexpr std::string_view kWebProcessEndedEvent = "web-process-ended";

struct ShellConfig {
  AssetTable assets;
  PermissionTable permissions;
  // URL patterns the opener accepts for links that pages open.
  std::vector<std::string> opener_patterns;
  UrlLauncher launcher = launch_with_xdg_open;
  InvokeHandler invoke;
  // The folder of every web view's data (shared by all views); none keeps nothing on disk.
  std::optional<std::filesystem::path> data_dir;
  // Each web process may grow to this many MiB resident; past it the process is ended and its
  // views reload, instead of taking the desktop's memory.
  std::uint32_t web_memory_limit_mib = 2048;
};

class Shell {
 public:
  // Needs init_main_loop first; main thread only.
  static std::expected<std::unique_ptr<Shell>, ShellError> create(ShellConfig config);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // Serves `scheme` ("fixture", "zanvelbox") with `handler`, registered secure and CORS-enabled.
  // Pages of these schemes get no page-side API. Call before a window loads such a page.
  std::expected<void, ShellError> register_scheme(std::string_view scheme, SchemeHandler handler);

  // Builds a window; fails when the label is taken or the URL is of no registered scheme.
  std::expected<std::shared_ptr<Window>, ShellError> create_window(WindowSettings settings);
  std::shared_ptr<Window> window(std::string_view label) const;
  std::vector<std::string> labels() const;

  // To every window of the shell's own scheme / to the window `label` only.
  std::expected<void, ShellError> emit_all(std::string event, nlohmann::ordered_json payload);
  std::expected<void, ShellError> emit_to(std::string label, std::string event,
                                          nlohmann::ordered_json payload);

  using ListenerId = std::uint64_t;
  // `listener` gets the page event `event` from the windows that `senders` name; the same event
  // from any other window is logged and not handed to it.
  ListenerId listen(std::string event, EventSenders senders, PageEventListener listener);
  void unlisten(ListenerId id);

  ManagedStates& states() { return states_; }
  const UrlOpener& opener() const { return opener_; }
  const PagePermissions& permissions() const { return permissions_; }
  WebKitWebContext* web_context() const { return context_; }
  // Software rendering turns WebKit's accelerated compositing off in every view.
  GlRendering gl_rendering() const { return gl_rendering_; }

  struct Internals;

 private:
  friend class Window;
  friend struct Internals;
  explicit Shell(ShellConfig config);
  // Drops `window` from the table, unless its label names another window by now.
  void forget(const Window& window);
  // The page-less view whose web process the views of `group` share; the group's process
  // starts with it.
  WebKitWebView* group_anchor(const std::string& group);
  // Ends `group`'s process once no window of the group is left.
  void end_group_when_unused(const std::string& group);

  AssetTable assets_;
  PagePermissions permissions_;
  UrlOpener opener_;
  InvokeHandler invoke_;
  ManagedStates states_;
  WebKitWebContext* context_ = nullptr;
  WebMemoryWatch memory_watch_;
  std::map<std::string, SchemeHandler, std::less<>> schemes_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  // A page-less view that every window's view is related to, so that all share one web process.
  WebKitWebView* anchor_view_ = nullptr;
  // Each group's anchor view.
  std::map<std::string, WebKitWebView*, std::less<>> groups_;
  GlRendering gl_rendering_ = GlRendering::Hardware;
  struct CoreListener {
    std::string event;
    EventSenders senders;
    PageEventListener listener;
  };
  std::map<ListenerId, CoreListener> listeners_;
  ListenerId next_listener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zanvel::shell
