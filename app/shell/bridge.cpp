// The page-side API: the injected script, the answers to its messages, and the refusal of every
// navigation away from the shell's schemes and of every frame but the drawing sandbox's.
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include <fmt/format.h>

#include "app/shell/main_loop.h"
#include "app/shell/page_api_script.h"
#include "app/shell/sandbox_scheme.h"
#include "app/shell/shell_internals.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"

namespace zanvel::shell {

PageOrigin origin_of(WebKitWebView* view) {
  if (view == nullptr) {
    return PageOrigin::Other;
  }
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view address = uri == nullptr ? "" : uri;
  std::string origin = fmt::format("{}://{}/", kPageScheme, kPageHost);
  return address.starts_with(origin) ? PageOrigin::Local : PageOrigin::Other;
}

namespace {

// Answers the page's message `message` through `reply` and lets go of both. Main thread only.
void answer_and_release(WebKitScriptMessageReply* reply, JSCValue* message, InvokeResult result) {
  nlohmann::ordered_json answer;
  if (result) {
    answer = {{"ok", true}, {"value", std::move(*result)}};
  } else {
    answer = {{"ok", false}, {"error", std::move(result.error())}};
  }
  std::string text = json::write_compact(answer);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(message);
}

// Runs the answer on the main thread, at once when already there.
void answer_on_main(WebKitScriptMessageReply* reply, JSCValue* message, InvokeResult result) {
  if (on_main_thread()) {
    answer_and_release(reply, message, std::move(result));
    return;
  }
  // When the loop has ended no page waits any more; the references are then left to the exit.
  post([reply, message, result = std::move(result)]() mutable {
    answer_and_release(reply, message, std::move(result));
  });
}

}  // namespace

// One pending answer to a page's message: the first send answers, and a state dropped unsent
// answers with "command <name> gave no reply". Safe from any thread.
class InvokeReply::State {
 public:
  State(WebKitScriptMessageReply* reply, JSCValue* message, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        message_(JSC_VALUE(g_object_ref(message))),
        command_(std::move(command)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (!sent_.exchange(true)) {
      answer_on_main(reply_, message_, std::unexpected(fmt::format("command {} gave no reply", command_)));
    }
  }

  void send(InvokeResult result) {
    if (!sent_.exchange(true)) {
      answer_on_main(reply_, message_, std::move(result));
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCValue* message_;
  std::string command_;
  std::atomic<bool> sent_{false};
};

void InvokeReply::send(InvokeResult result) {
  state_->send(std::move(result));
}

namespace {

struct BridgeData {
  Shell* shell;
  Window* window;
};

void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, InvokeResult result) {
  InvokeReply(std::make_shared<InvokeReply::State>(reply, message, "")).send(std::move(result));
}

InvokeResult refused(const ShellError& error) {
  return std::unexpected(error.message);
}

InvokeResult handle_listen(Shell& shell, Window& window, const nlohmann::ordered_json& message,
                           PageOrigin origin, bool listen) {
  auto op = listen ? kOpEventListen : kOpEventUnlisten;
  if (auto allowed = Shell::Internals::permissions(shell).check_operation(op, window.label(), origin); !allowed) {
    return refused(allowed.error());
  }
  auto event = message.find("event");
  if (event == message.end() || !event->is_string()) {
    return std::unexpected(std::string("event name missing"));
  }
  if (listen) {
    WindowAccess::add_page_listener(window, event->get<std::string>());
  } else {
    WindowAccess::remove_page_listener(window, event->get<std::string>());
  }
  return nullptr;
}

InvokeResult handle_emit(Shell& shell, Window& window, nlohmann::ordered_json& message, PageOrigin origin) {
  auto event = message.find("event");
  if (event == message.end() || !event->is_string()) {
    return std::unexpected(std::string("event name missing"));
  }
  std::string name = event->get<std::string>();
  if (auto allowed = Shell::Internals::permissions(shell).check_emit(name, window.label(), origin); !allowed) {
    return refused(allowed.error());
  }
  PageEvent page_event{std::move(name), std::move(message["payload"]), window.label()};
  Shell::Internals::deliver_page_event(shell, page_event);
  return nullptr;
}

InvokeResult handle_drag(Shell& shell, Window& window, PageOrigin origin) {
  if (auto allowed = Shell::Internals::permissions(shell).check_operation(kOpWindowStartDragging,
                                                                          window.label(), origin);
      !allowed) {
    return refused(allowed.error());
  }
  if (auto dragged = window.start_dragging(); !dragged) {
    return refused(dragged.error());
  }
  return nullptr;
}

void handle_invoke(Shell& shell, Window& window, nlohmann::ordered_json& message, PageOrigin origin,
                   WebKitScriptMessageReply* reply, JSCValue* value) {
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    reply_now(reply, value, std::unexpected(std::string("command name missing")));
    return;
  }
  std::string name = command->get<std::string>();
  if (auto allowed = Shell::Internals::permissions(shell).check_command(name, window.label(), origin); !allowed) {
    reply_now(reply, value, refused(allowed.error()));
    return;
  }
  nlohmann::ordered_json args = message.contains("args") ? std::move(message["args"]) : nlohmann::ordered_json::object();
  if (!args.is_object()) {
    reply_now(reply, value, std::unexpected(fmt::format("command {}: arguments must be an object", name)));
    return;
  }
  const InvokeHandler& invoke = Shell::Internals::invoke(shell);
  if (!invoke) {
    reply_now(reply, value, std::unexpected(fmt::format("command {} not found", name)));
    return;
  }
  InvokeReply answer(std::make_shared<InvokeReply::State>(reply, value, name));
  invoke(InvokeRequest{name, std::move(args), window.label()}, std::move(answer));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<BridgeData*>(data);
  Shell& shell = *bridge->shell;
  Window& window = *bridge->window;
  PageOrigin origin = origin_of(window.web_view());
  if (!jsc_value_is_string(value)) {
    reply_now(reply, value, std::unexpected(std::string("malformed message")));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto parsed = json::parse_ordered(text);
  g_free(text);
  if (!parsed || !parsed->is_object() || !parsed->contains("kind") || !(*parsed)["kind"].is_string()) {
    reply_now(reply, value, std::unexpected(std::string("malformed message")));
    return TRUE;
  }
  nlohmann::ordered_json& message = *parsed;
  std::string kind = message["kind"].get<std::string>();
  if (kind == "invoke") {
    handle_invoke(shell, window, message, origin, reply, value);
  } else if (kind == "listen" || kind == "unlisten") {
    reply_now(reply, value, handle_listen(shell, window, message, origin, kind == "listen"));
  } else if (kind == "emit") {
    reply_now(reply, value, handle_emit(shell, window, message, origin));
  } else if (kind == "drag") {
    reply_now(reply, value, handle_drag(shell, window, origin));
  } else {
    reply_now(reply, value, std::unexpected(fmt::format("unknown message kind {}", kind)));
  }
  return TRUE;
}

bool is_shell_url(Shell& shell, std::string_view url) {
  auto colon = url.find(':');
  return colon != std::string_view::npos && Shell::Internals::has_scheme(shell, url.substr(0, colon));
}

// Hands a link the user asked to open to the system opener, when its pattern allows it.
void offer_to_opener(Shell& shell, std::string_view url) {
  if (auto opened = Shell::Internals::opener(shell).open(url); !opened) {
    log::write_line(fmt::format("shell: link not opened: {}", opened.error().message));
  }
}

// A sub-frame shows only the drawing sandbox: a frame of any other shell scheme would share the
// page's origin and reach its API. WebKit tells frames apart only once the response is in, before
// the frame's document is made.
gboolean decide_frame_response(const BridgeData& bridge, WebKitResponsePolicyDecision* decision) {
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return FALSE;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  std::string_view url = uri == nullptr ? "" : uri;
  auto colon = url.find(':');
  if (colon != std::string_view::npos && url.substr(0, colon) == kSandboxScheme) {
    return FALSE;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  log::write_line(fmt::format("shell: frame refused in '{}': {}", bridge.window->label(), url));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* bridge = static_cast<BridgeData*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return decide_frame_response(*bridge, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri == nullptr ? "" : uri;
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && is_shell_url(*bridge->shell, url)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  bool user_link = new_window ||
                   webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (user_link && origin_of(bridge->window->web_view()) == PageOrigin::Local) {
    offer_to_opener(*bridge->shell, url);
  } else {
    log::write_line(fmt::format("shell: navigation refused in '{}': {}", bridge->window->label(), url));
  }
  return TRUE;
}

// New windows of a page are never made; their link went to the opener in on_decide_policy.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

void free_bridge(gpointer data, GClosure*) {
  delete static_cast<BridgeData*>(data);
}

}  // namespace

void Shell::Internals::attach_bridge(Shell& shell, Window& window, WebKitUserContentManager* manager) {
  std::string local_pages = fmt::format("{}://{}/*", kPageScheme, kPageHost);
  const char* allow[] = {local_pages.c_str(), nullptr};
  std::string world(kMessageWorldName);
  // The relay first, so that it listens before the page can post.
  std::string relay = page_relay_script();
  WebKitUserScript* relay_script =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay_script);
  webkit_user_script_unref(relay_script);
  std::string source = page_api_script(window.label());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  std::string handler(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), new BridgeData{&shell, &window},
                        free_bridge, G_CONNECT_DEFAULT);
  WebKitWebView* view = window.web_view();
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new BridgeData{&shell, &window},
                        free_bridge, G_CONNECT_DEFAULT);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace zanvel::shell
