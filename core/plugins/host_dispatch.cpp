#include "core/plugins/host_dispatch.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/util/base64.h"

namespace zanvel::plugins::host {
namespace {

struct Request {
  const Json& value;
  std::string op;
  std::optional<std::string> lease;
  std::string text;
};

using Handler = Json (*)(const HostContext&, const Request&);

std::optional<std::string> text_at(const Json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

double number_at(const Json& value, const char* key, double fallback) {
  if (!value.is_object()) return fallback;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_number()) return fallback;
  return found->get<double>();
}

Json value_at(const Json& value, const char* key, Json fallback) {
  if (!value.is_object()) return fallback;
  const auto found = value.find(key);
  return found == value.end() ? fallback : *found;
}

bool lease_matches(const HostContext& context, const Request& request) {
  return request.lease && *request.lease == context.lease;
}

const Json kInactiveProvider = error_reply("Inactive provider extension.");

// The width and quality stay within what a screenshot can be: 64-7680 pixels, 0.05-1.
Json capture(const HostContext& c, const Request& r) {
  const double width = std::clamp(number_at(r.value, "maxWidth", 1440), 64.0, 7680.0);
  const double quality = std::clamp(number_at(r.value, "quality", 0.7), 0.05, 1.0);
  auto jpeg = c.services->capture_screen(width, quality);
  if (!jpeg) return error_reply(jpeg.error());
  return Json{{"jpeg", util::base64_encode(*jpeg)}};
}

Json settle(const HostContext& c, const Request&) { return unit_reply(c.services->settle_screen()); }

Json act(const HostContext& c, const Request& r) {
  const std::string name = text_at(r.value, "name").value_or("");
  return value_reply(c.services->perform_input_action(name, value_at(r.value, "arguments", Json::object())));
}

Json provider(const HostContext& c, const Request&) {
  auto info = c.services->provider_info();
  if (!info) return error_reply(info.error());
  return Json{{"available", info->available}, {"local", info->local}, {"openAI", info->openai}};
}

Json generate(const HostContext& c, const Request& r) {
  auto turn = c.services->generate(value_at(r.value, "body", Json::object()));
  if (!turn) return error_reply(turn.error());
  return Json{{"turn", std::move(*turn)}};
}

Json cancel(const HostContext& c, const Request&) {
  c.services->cancel_generation();
  return Json::object();
}

Json say(const HostContext& c, const Request& r) {
  if (EventReceiver receiver = c.call_state ? c.call_state->current() : nullptr) {
    (*receiver)(r.text);
    return Json::object();
  }
  return unit_reply(c.services->say(r.text));
}

Json status(const HostContext& c, const Request& r) {
  if (!r.lease) return unit_reply(c.services->voice_status(r.text));
  if (!lease_matches(c, r)) return kInactiveProvider;
  return unit_reply(c.services->provider_voice_status(*r.lease, r.text));
}

Json model(const HostContext& c, const Request& r) {
  if (!lease_matches(c, r)) return kInactiveProvider;
  return value_reply(c.services->claim_local_endpoint(c.id, r.value));
}

Json tasks(const HostContext& c, const Request& r) { return value_reply(c.services->run_task_op(r.op, r.value)); }

Json handoff(const HostContext& c, const Request& r) {
  const std::optional<std::string> runner = text_at(r.value, "runner");
  if (!runner || runner->empty() || *runner != c.id) return error_reply("Name this extension's own id in runner.");
  HandoffRequest request{.runner = c.id,
                         .goal = text_at(r.value, "goal").value_or(""),
                         .folder = text_at(r.value, "folder").value_or(""),
                         .agent = text_at(r.value, "agent").value_or("")};
  return value_reply(c.services->hand_off(request));
}

Json account(const HostContext& c, const Request&) {
  auto lease = c.services->gateway_lease();
  if (!lease) return error_reply(lease.error());
  return Json{{"gateway", lease->url}, {"token", lease->token}};
}

Json log(const HostContext& c, const Request& r) {
  c.services->log(c.id, r.text);
  return Json::object();
}

struct Op {
  const char* permission;  // null: any non-empty uses set
  Handler handler;
};

const std::map<std::string_view, Op>& operations() {
  static const std::map<std::string_view, Op> table{
      {"capture", {"screen", capture}},   {"settle", {"screen", settle}},     {"act", {"input", act}},
      {"provider", {"model", provider}},  {"generate", {"model", generate}},  {"cancel", {"model", cancel}},
      {"say", {"voice", say}},            {"status", {"voice", status}},      {"model", {"provider", model}},
      {"tasks", {"tasks", tasks}},        {"read", {"tasks", tasks}},         {"reply", {"tasks", tasks}},
      {"answer", {"tasks", tasks}},       {"handoff", {"tasks", handoff}},    {"account", {"account", account}},
      {"log", {nullptr, log}},
  };
  return table;
}

}  // namespace

Json unit_reply(const HostResult<void>& result) {
  return result ? Json::object() : error_reply(result.error());
}

Json value_reply(HostResult<Json> result) {
  return result ? std::move(*result) : error_reply(std::move(result.error()));
}

Json dispatch_request(const HostContext& context, const Json& request) {
  Request r{request, text_at(request, "op").value_or(""), text_at(request, "lease"),
            text_at(request, "text").value_or("")};
  const auto found = operations().find(r.op);
  if (found == operations().end()) return error_reply(fmt::format("Zanvel has no op called {}.", r.op));
  const char* permission = found->second.permission;
  if (r.op == "status" && r.lease) permission = "provider";
  if (permission == nullptr) {
    if (context.uses.empty()) {
      return error_reply(fmt::format("Extension '{}' has no host permissions for op '{}'.", context.id, r.op));
    }
  } else if (!context.uses.contains(permission)) {
    return error_reply(
        fmt::format("Extension '{}' lacks permission '{}' for host op '{}'.", context.id, permission, r.op));
  }
  return found->second.handler(context, r);
}

}  // namespace zanvel::plugins::host
