#include "core/provider/anthropic/backend.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/anthropic/translate.h"
#include "core/provider/http_status.h"
#include "core/provider/openai_json.h"
#include "core/provider/stream_reader.h"
#include "core/util/text.h"

namespace zanvel::provider::backend_anthropic {
namespace {

namespace ja = json_access;

std::optional<std::int64_t> index_of(const Json& event) {
  const Json* index = ja::member(event, "index");
  return index != nullptr ? ja::as_int64(*index) : std::nullopt;
}

Json single_part_chunk(Json part) { return reply_from_parts({std::move(part)}); }

}  // namespace

std::expected<::zanvel::http::Request, ProviderError> prepare_request(const ResolvedSettings& settings,
                                                                      std::string_view model,
                                                                      const GeminiRequest& request,
                                                                      std::chrono::milliseconds timeout,
                                                                      ReplyMode mode) {
  if (settings.text_key.empty()) {
    return std::unexpected(failed("Add your Anthropic API key in Account settings."));
  }
  const std::string mapped = resolve_model(model, settings);
  std::string address = settings.bases.anthropic;
  while (address.ends_with('/')) address.pop_back();
  address += "/messages";
  if (!boost::urls::parse_absolute_uri(address)) return std::unexpected(failed("Invalid Anthropic endpoint"));
  ::zanvel::http::Request http_request;
  http_request.method = "POST";
  http_request.url = std::move(address);
  http_request.timeout = timeout;
  http_request.body = json::write_compact(anthropic_translate::build_request(mapped, request, mode));
  http_request.headers = {{"x-api-key", settings.text_key},
                          {"anthropic-version", std::string(kApiVersion)},
                          {"Content-Type", "application/json"}};
  return http_request;
}

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest request) {
  auto http_request = prepare_request(settings, model, request, timeout, ReplyMode::Whole);
  if (!http_request) co_return std::unexpected(http_request.error());
  auto response = co_await client->send(std::move(*http_request));
  if (!response) {
    const bool read_failed = response.error().kind == ::zanvel::http::HttpErrorKind::TooLarge;
    co_return std::unexpected(failed(fmt::format(
        fmt::runtime(read_failed ? "{} response read failed: {}" : "{} request failed: {}"), kTitle,
        response.error().message)));
  }
  if (auto refused = http::error_from_status(response->status, response->body, kTitle)) {
    co_return std::unexpected(std::move(*refused));
  }
  auto reply = json::parse_sorted(response->body);
  if (!reply) co_return std::unexpected(failed("Anthropic returned an unreadable reply"));
  co_return anthropic_translate::parse_reply(*reply);
}

EventStep StreamTranslator::on_line(std::string_view line) {
  if (line.size() < 5 || !line.starts_with("data:")) return EventStep::none();
  auto event = json::parse_sorted(util::trim_whitespace(line.substr(5)));
  if (!event || !event->is_object()) return EventStep::none();
  const std::string* type = ja::string_member(*event, "type");
  if (type == nullptr) return EventStep::none();
  return on_event(*type, *event);
}

EventStep StreamTranslator::on_event(const std::string& type, const Json& event) {
  if (type == "content_block_start") {
    const auto index = index_of(event);
    const Json* block = ja::object_member(event, "content_block");
    const std::string* block_type = block != nullptr ? ja::string_member(*block, "type") : nullptr;
    if (!index || block_type == nullptr || *block_type != "tool_use") return EventStep::none();
    const std::string* name = ja::string_member(*block, "name");
    const std::string* id = ja::string_member(*block, "id");
    const std::string tool_name = name != nullptr ? *name : std::string();
    tools_[*index] = {id != nullptr ? *id : fmt::format("toolu_{}_{}", *index, tool_name), tool_name, ""};
    return EventStep::none();
  }
  if (type == "content_block_delta") {
    const Json* delta = ja::object_member(event, "delta");
    const std::string* delta_type = delta != nullptr ? ja::string_member(*delta, "type") : nullptr;
    if (delta_type == nullptr) return EventStep::none();
    if (*delta_type == "text_delta") {
      const std::string* text = ja::nonempty_string_member(*delta, "text");
      return text != nullptr ? EventStep::send(single_part_chunk(text_part(*text))) : EventStep::none();
    }
    if (*delta_type == "thinking_delta") {
      const std::string* text = ja::nonempty_string_member(*delta, "thinking");
      return text != nullptr ? EventStep::send(single_part_chunk(text_part(*text, TextKind::Thought)))
                             : EventStep::none();
    }
    if (*delta_type == "input_json_delta") {
      const auto index = index_of(event);
      const std::string* piece = ja::string_member(*delta, "partial_json");
      if (index && piece != nullptr) {
        if (auto held = tools_.find(*index); held != tools_.end()) held->second.partial_json += *piece;
      }
    }
    return EventStep::none();
  }
  if (type == "content_block_stop") {
    const auto index = index_of(event);
    return index ? on_block_stop(*index) : EventStep::none();
  }
  if (type == "message_stop") return EventStep::stop();
  if (type == "error") {
    const Json* error = ja::object_member(event, "error");
    const std::string* message = error != nullptr ? ja::string_member(*error, "message") : nullptr;
    return EventStep::fail(failed(message != nullptr ? *message : "Anthropic stream failed"));
  }
  return EventStep::none();
}

EventStep StreamTranslator::on_block_stop(std::int64_t index) {
  const auto held = tools_.find(index);
  if (held == tools_.end()) return EventStep::none();
  PendingToolUse tool = std::move(held->second);
  tools_.erase(held);
  if (tool.name.empty()) return EventStep::none();
  auto args = json::parse_sorted(tool.partial_json);
  return EventStep::send(single_part_chunk(
      {{"functionCall",
        {{"id", tool.id}, {"name", tool.name}, {"args", args && args->is_object() ? *args : Json::object()}}}}));
}

boost::asio::awaitable<void> stream(std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
                                    std::string model, GeminiRequest request, std::chrono::milliseconds timeout,
                                    http::EventSender events) {
  auto http_request = prepare_request(settings, model, request, timeout, ReplyMode::Streamed);
  if (!http_request) co_return (void)co_await http::send_event(events, http_request.error());
  auto response = co_await client->stream(std::move(*http_request));
  if (!response) {
    co_return (void)co_await http::send_event(
        events, failed(fmt::format("{} stream failed: {}", kTitle, response.error().message)));
  }
  auto checked = co_await http::check_status(std::move(*response), kTitle);
  if (!checked) co_return (void)co_await http::send_event(events, checked.error());
  http::LineReader lines(std::move(*checked), std::string(kTitle));
  StreamTranslator translator;
  for (;;) {
    auto line = co_await lines.next_line();
    if (!line) co_return (void)co_await http::send_event(events, line.error());
    if (!*line) {
      co_return (void)co_await http::send_event(events, failed("Anthropic stream ended before completion."));
    }
    EventStep step = translator.on_line(**line);
    if (step.failure) co_return (void)co_await http::send_event(events, std::move(*step.failure));
    if (step.chunk && !co_await http::send_event(events, std::move(*step.chunk))) co_return;
    if (step.complete) co_return;
  }
}

}  // namespace zanvel::provider::backend_anthropic
