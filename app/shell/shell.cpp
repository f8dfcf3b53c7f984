#include "app/shell/shell.h"

#include <gio/gio.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "app/shell/main_loop.h"
#include "app/shell/sandbox_scheme.h"
#include "app/shell/shell_internals.h"
#include "app/shell/steady_caret.h"
#include "core/log/log.h"

namespace zanvel::shell {
namespace {

// Lets a scheme callback outlive the Shell safely: the Shell clears `shell` when it goes.
struct SchemeBinding {
  Shell* shell;
  std::string scheme;
  std::map<std::string, SchemeHandler, std::less<>>* handlers;
};

void finish_with_status(WebKitURISchemeRequest* request, int status, const std::string& text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text.c_str()), text.size(), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, text.size());
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_with(WebKitURISchemeRequest* request, const SchemeResponse& served) {
  GBytes* bytes = g_bytes_new(served.body.data(), served.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, served.body.size());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : served.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<SchemeBinding*>(data);
  if (binding->shell == nullptr) {
    finish_with_status(request, 410, "shell closed");
    return;
  }
  auto handler = binding->handlers->find(binding->scheme);
  if (handler == binding->handlers->end()) {
    finish_with_status(request, 404, "no handler");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = handler->second(path == nullptr ? "/" : path);
  if (!served) {
    finish_with_status(request, 404, served.error().message);
    return;
  }
  finish_with(request, *served);
}

std::vector<SchemeBinding*>& scheme_bindings() {
  static std::vector<SchemeBinding*> bindings;
  return bindings;
}

// The web processes' memory limit is the shell's own watch (see WebMemoryWatch). WebKit still
// looks at each web process's memory now and then to free caches under pressure, but each look
// reads the process's whole memory map (about 30 ms of CPU), so it looks only every
// kWebKitMemoryLookSeconds and ends nothing itself; without settings it would look every 30 s.
// The network process keeps WebKit's own handling, which looks at nothing at rest.
constexpr double kWebKitMemoryLookSeconds = 600;

WebKitWebContext* make_context(const std::optional<std::filesystem::path>& data_dir, std::uint32_t limit_mib) {
  WebKitWebsiteDataManager* data = nullptr;
  if (data_dir) {
    std::string base = data_dir->string();
    std::string cache = (*data_dir / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, limit_mib);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebKitMemoryLookSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // One web process for every view: the views are related, see build_window.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// A view that shows no page and holds a web process for the views related to it.
WebKitWebView* make_anchor_view(WebKitWebContext* context) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* anchor = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
  g_object_ref_sink(anchor);
  g_object_unref(manager);
  return anchor;
}

}  // namespace

Shell::Shell(ShellConfig config)
    : assets_(std::move(config.assets)),
      permissions_(std::move(config.permissions)),
      opener_(std::move(config.opener_patterns), std::move(config.launcher)),
      invoke_(std::move(config.invoke)),
      context_(make_context(config.data_dir, config.web_memory_limit_mib)),
      memory_watch_(config.web_memory_limit_mib) {}

std::expected<std::unique_ptr<Shell>, ShellError> Shell::create(ShellConfig config) {
  if (!on_main_thread()) {
    return std::unexpected(ShellError{"the shell is built on the main thread"});
  }
  std::unique_ptr<Shell> shell(new Shell(std::move(config)));
  shell->gl_rendering_ = display_gl_rendering(gdk_display_get_default());
  if (shell->gl_rendering_ == GlRendering::Software) paint_web_content_on_cpu();
  hold_caret_steady(gtk_settings_get_default());
  const AssetTable* assets = &shell->assets_;
  auto registered = shell->register_scheme(kPageScheme, [assets](std::string_view path) {
    return assets->serve(path);
  });
  if (!registered) {
    return std::unexpected(registered.error());
  }
  auto sandbox = shell->register_scheme(kSandboxScheme, [assets](std::string_view path) {
    return serve_sandbox(*assets, path);
  });
  if (!sandbox) {
    return std::unexpected(sandbox.error());
  }
  shell->anchor_view_ = make_anchor_view(shell->context_);
  return shell;
}

Shell::~Shell() {
  *alive_ = false;
  auto open = windows_;
  for (auto& [label, window] : open) {
    window->close();
  }
  for (SchemeBinding* binding : scheme_bindings()) {
    if (binding->shell == this) {
      binding->shell = nullptr;
    }
  }
  for (auto& [name, anchor] : groups_) g_object_unref(anchor);
  if (anchor_view_ != nullptr) {
    g_object_unref(anchor_view_);
  }
  g_object_unref(context_);
}

std::expected<void, ShellError> Shell::register_scheme(std::string_view scheme, SchemeHandler handler) {
  if (scheme == "zanvel" || scheme.empty()) {
    return std::unexpected(ShellError{fmt::format("scheme '{}' cannot serve pages", scheme)});
  }
  std::string name(scheme);
  bool fresh = !schemes_.contains(name);
  schemes_[name] = std::move(handler);
  if (!fresh) {
    return {};
  }
  auto* binding = new SchemeBinding{this, name, &schemes_};
  scheme_bindings().push_back(binding);
  webkit_web_context_register_uri_scheme(context_, name.c_str(), serve_scheme_request, binding, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  return {};
}

std::expected<std::shared_ptr<Window>, ShellError> Shell::create_window(WindowSettings settings) {
  if (!on_main_thread()) {
    return std::unexpected(ShellError{"windows are created on the main thread"});
  }
  if (settings.label.empty()) {
    return std::unexpected(ShellError{"a window needs a label"});
  }
  if (windows_.contains(settings.label)) {
    return std::unexpected(ShellError{fmt::format("a window labelled '{}' exists already", settings.label)});
  }
  auto colon = settings.url.find(':');
  if (colon == std::string::npos || !schemes_.contains(std::string_view(settings.url).substr(0, colon))) {
    return std::unexpected(ShellError{fmt::format("not a page of the shell: {}", settings.url)});
  }
  std::shared_ptr<Window> window(new Window(*this, settings.label));
  window->web_process_group_ = settings.web_process_group;
  WebKitWebView* anchor = settings.web_process_group.empty() ? anchor_view_ : group_anchor(settings.web_process_group);
  auto built = build_window(*this, *window, anchor, settings);
  if (!built) {
    if (!settings.web_process_group.empty()) end_group_when_unused(settings.web_process_group);
    return std::unexpected(built.error());
  }
  windows_[settings.label] = window;
  return window;
}

std::shared_ptr<Window> Shell::window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::string> Shell::labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) {
    labels.push_back(label);
  }
  return labels;
}

void Shell::forget(const Window& window) {
  auto found = windows_.find(window.label());
  if (found != windows_.end() && found->second.get() == &window) {
    // The table may hold the last reference to `window`.
    const std::string group = window.web_process_group_;
    windows_.erase(found);
    if (!group.empty()) end_group_when_unused(group);
  }
}

WebKitWebView* Shell::group_anchor(const std::string& group) {
  auto [entry, fresh] = groups_.try_emplace(group);
  if (fresh) entry->second = make_anchor_view(context_);
  return entry->second;
}

// The anchor was the last view of the group's web process, which then ends: a page-less process
// left running would still wake for its own clean-ups while the user is at rest. What it served
// the group's pages and kept free since goes back to the system too.
void Shell::end_group_when_unused(const std::string& group) {
  auto entry = groups_.find(group);
  if (entry == groups_.end()) return;
  for (const auto& [label, window] : windows_) {
    if (window->web_process_group_ == group) return;
  }
  g_object_unref(entry->second);
  groups_.erase(entry);
  malloc_trim(0);
}

std::expected<void, ShellError> Shell::emit_all(std::string event, nlohmann::ordered_json payload) {
  if (!on_main_thread()) {
    auto alive = alive_;
    bool posted = post([this, alive, event = std::move(event), payload = std::move(payload)]() mutable {
      if (*alive) {
        emit_all(std::move(event), std::move(payload));
      }
    });
    if (!posted) {
      return std::unexpected(ShellError{"schedule emit: main loop not running"});
    }
    return {};
  }
  auto open = windows_;
  for (auto& [label, window] : open) {
    if (origin_of(window->web_view()) == PageOrigin::Local) {
      window->emit(event, payload);
    }
  }
  return {};
}

std::expected<void, ShellError> Shell::emit_to(std::string label, std::string event,
                                               nlohmann::ordered_json payload) {
  if (!on_main_thread()) {
    auto alive = alive_;
    bool posted = post([this, alive, label = std::move(label), event = std::move(event),
                        payload = std::move(payload)]() mutable {
      if (*alive) {
        emit_to(std::move(label), std::move(event), std::move(payload));
      }
    });
    if (!posted) {
      return std::unexpected(ShellError{"schedule emit: main loop not running"});
    }
    return {};
  }
  auto target = window(label);
  if (!target) {
    return std::unexpected(ShellError{fmt::format("no window labelled '{}'", label)});
  }
  if (origin_of(target->web_view()) != PageOrigin::Local) {
    return std::unexpected(ShellError{fmt::format("window '{}' shows no page of the shell", label)});
  }
  return target->emit(event, payload);
}

Shell::ListenerId Shell::listen(std::string event, EventSenders senders, PageEventListener listener) {
  ListenerId id = next_listener_++;
  listeners_[id] = {std::move(event), std::move(senders), std::move(listener)};
  return id;
}

void Shell::unlisten(ListenerId id) {
  listeners_.erase(id);
}

void Shell::Internals::deliver_page_event(Shell& shell, const PageEvent& event) {
  auto listeners = shell.listeners_;
  for (auto& [id, entry] : listeners) {
    if (entry.event != event.event) {
      continue;
    }
    if (!glob_matches_any(entry.senders, event.window_label)) {
      log::write_line(fmt::format("shell: {} from window '{}' ignored", event.event, event.window_label));
      continue;
    }
    entry.listener(event);
  }
  auto open = shell.windows_;
  for (auto& [label, window] : open) {
    if (origin_of(window->web_view()) == PageOrigin::Local) {
      window->emit(event.event, event.payload);
    }
  }
}

void Shell::Internals::deliver_web_process_ended(Shell& shell, const Window& window, std::string_view reason) {
  const PageEvent event{std::string(kWebProcessEndedEvent), {{"reason", reason}}, window.label()};
  auto listeners = shell.listeners_;
  for (auto& [id, entry] : listeners) {
    if (entry.event == event.event && glob_matches_any(entry.senders, event.window_label)) entry.listener(event);
  }
}

}  // namespace zanvel::shell
