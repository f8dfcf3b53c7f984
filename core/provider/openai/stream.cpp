#include "core/provider/openai/stream.h"

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/provider/openai/backend.h"
#include "core/provider/openai_json.h"
#include "core/provider/stream_reader.h"
#include "core/util/text.h"

namespace zanvel::provider::backend_openai_stream {
namespace {

namespace ja = json_access;

void gather_call(const Json& element, std::map<std::int64_t, ToolCallAccumulator>& calls) {
  const Json* index_value = ja::member(element, "index");
  const std::int64_t index = index_value != nullptr ? ja::as_int64(*index_value).value_or(0) : 0;
  ToolCallAccumulator& call = calls[index];
  if (const std::string* id = ja::nonempty_string_member(element, "id")) call.id = *id;
  const Json* function = ja::object_member(element, "function");
  if (function == nullptr) return;
  if (const std::string* name = ja::nonempty_string_member(*function, "name")) call.name += *name;
  if (const std::string* arguments = ja::string_member(*function, "arguments")) call.arguments += *arguments;
}

}  // namespace

std::optional<Json> tool_call_part(std::int64_t index, const ToolCallAccumulator& call) {
  if (call.name.empty()) return std::nullopt;
  const std::string id = call.id.empty() ? fmt::format("call_{}_{}", index, call.name) : call.id;
  auto args = json::parse_sorted(call.arguments);
  return Json{{"functionCall",
               {{"id", id}, {"name", call.name}, {"args", args && args->is_object() ? *args : Json::object()}}}};
}

LineStep StreamTranslator::on_line(std::string_view line) {
  if (line.size() < 5 || !line.starts_with("data:")) return {};
  const std::string_view data = util::trim_whitespace(line.substr(5));
  if (data == "[DONE]") return LineStep::stop();
  auto event = json::parse_sorted(data);
  if (!event) return {};
  return on_event(*event);
}

LineStep StreamTranslator::on_event(const Json& event) {
  if (const Json* error = ja::object_member(event, "error")) {
    const std::string* message = ja::string_member(*error, "message");
    return LineStep::fail(failed(message != nullptr ? *message : fmt::format("{} stream failed", title_)));
  }
  const Json* choices = ja::array_member(event, "choices");
  if (choices == nullptr || choices->empty()) return {};
  const Json* delta = ja::object_member((*choices)[0], "delta");
  if (delta == nullptr) return {};
  std::vector<Json> parts;
  const std::string* reasoning = ja::string_member(*delta, "reasoning_content");
  if (reasoning == nullptr) reasoning = ja::string_member(*delta, "reasoning");
  if (reasoning != nullptr && !reasoning->empty()) parts.push_back(text_part(*reasoning, TextKind::Thought));
  if (const std::string* content = ja::nonempty_string_member(*delta, "content")) {
    std::string visible = openai_content::split_content(splitter_, *content);
    if (!visible.empty()) parts.push_back(text_part(visible));
  }
  if (const Json* tool_calls = ja::array_member(*delta, "tool_calls")) {
    for (const auto& element : *tool_calls) gather_call(element, calls_);
  }
  if (parts.empty()) return {};
  return LineStep::send(reply_from_parts(std::move(parts)));
}

std::vector<Json> StreamTranslator::final_chunks() {
  std::vector<Json> chunks;
  std::vector<Json> held;
  const std::string rest = openai_content::held_back_text(splitter_);
  if (!rest.empty()) held.push_back(text_part(rest));
  if (calls_.empty()) {
    for (auto& call : openai_content::parse_markup_calls(splitter_.captured)) held.push_back(std::move(call));
  }
  std::vector<Json> gathered;
  for (const auto& [index, call] : calls_) {
    if (auto part = tool_call_part(index, call)) gathered.push_back(std::move(*part));
  }
  if (!held.empty()) chunks.push_back(reply_from_parts(std::move(held)));
  if (!gathered.empty()) chunks.push_back(reply_from_parts(std::move(gathered)));
  return chunks;
}

boost::asio::awaitable<void> run(ResolvedSettings settings, std::string model, GeminiRequest request,
                                 std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client,
                                 http::EventSender events) {
  const std::string title = backend_openai::title_of(settings);
  auto prepared = backend_openai::prepare_request(settings, model, request, ReplyMode::Streamed);
  if (!prepared) co_return (void)co_await http::send_event(events, prepared.error());
  auto http_request = backend_openai::build_http_request(*prepared, timeout);
  if (!http_request) co_return (void)co_await http::send_event(events, http_request.error());
  auto response = co_await client->stream(std::move(*http_request));
  if (!response) {
    co_return (void)co_await http::send_event(
        events, failed(fmt::format("{} stream failed: {}", title, response.error().message)));
  }
  auto checked = co_await http::check_status(std::move(*response), title);
  if (!checked) co_return (void)co_await http::send_event(events, checked.error());

  http::LineReader lines(std::move(*checked), title);
  StreamTranslator translator(title);
  for (;;) {
    auto line = co_await lines.next_line();
    if (!line) co_return (void)co_await http::send_event(events, line.error());
    if (!*line) {
      co_return (void)co_await http::send_event(
          events, failed(fmt::format("{} stream ended before completion.", title)));
    }
    LineStep step = translator.on_line(**line);
    if (step.failure) co_return (void)co_await http::send_event(events, std::move(*step.failure));
    if (step.chunk && !co_await http::send_event(events, std::move(*step.chunk))) co_return;
    if (step.done) break;
  }
  for (auto& chunk : translator.final_chunks()) {
    if (!co_await http::send_event(events, std::move(chunk))) co_return;
  }
}

}  // namespace zanvel::provider::backend_openai_stream
