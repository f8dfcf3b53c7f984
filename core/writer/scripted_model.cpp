#include "core/writer/scripted_model.h"

#include <fmt/format.h>

namespace zanvel::writer {
namespace {

// Byte order keeps "operation" before "text".
nlohmann::json scripted_reply(std::string_view operation, std::string_view text) {
  return nlohmann::json{{"operation", operation}, {"text", text}};
}

ScriptedHandler always(std::string operation, std::string text) {
  return [operation = std::move(operation), text = std::move(text)](const nlohmann::json&)
             -> std::expected<nlohmann::json, WriterError> { return scripted_reply(operation, text); };
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, WriterError>> ScriptedWriterModel::generate(
    WriterModelRequest request) {
  nlohmann::json parsed = nlohmann::json::parse(request.user, nullptr, false);
  if (parsed.is_discarded()) parsed = nlohmann::json::object();
  {
    std::lock_guard lock(request_mutex_);
    last_request_ = parsed;
  }
  std::lock_guard lock(reply_mutex_);
  if (!handler_) co_return std::unexpected(WriterError::model("no scripted handler"));
  co_return handler_(parsed);
}

void ScriptedWriterModel::set_reply(ScriptedHandler handler) {
  ScriptedHandler dropped;
  std::lock_guard lock(reply_mutex_);
  dropped = std::exchange(handler_, std::move(handler));
}

std::optional<nlohmann::json> ScriptedWriterModel::last_request() {
  std::lock_guard lock(request_mutex_);
  return last_request_;
}

namespace scripted {

std::size_t clarification_count(const nlohmann::json& request) {
  if (!request.is_object()) return 0;
  const auto it = request.find("clarifications");
  return it != request.end() && it->is_array() ? it->size() : 0;
}

ScriptedHandler plain_replace() { return always("replace", "Yes, 12 works!"); }

ScriptedHandler short_replace() { return always("replace", "On my way!"); }

ScriptedHandler replace_after_hook(std::function<void()> hook) {
  return [hook = std::move(hook)](const nlohmann::json&) -> std::expected<nlohmann::json, WriterError> {
    hook();
    return scripted_reply("replace", "Replaced while away");
  };
}

ScriptedHandler one_question() {
  return [](const nlohmann::json& request) -> std::expected<nlohmann::json, WriterError> {
    if (clarification_count(request) == 0) return scripted_reply("clarify", "11:00 or 2:30?");
    return scripted_reply("replace", "2:30 works for me!");
  };
}

ScriptedHandler two_questions(std::string person) {
  return [person = std::move(person)](const nlohmann::json& request) -> std::expected<nlohmann::json, WriterError> {
    switch (clarification_count(request)) {
      case 0: return scripted_reply("clarify", "Formal or casual?");
      case 1: return scripted_reply("clarify", fmt::format("Include {}?", person));
      default: return scripted_reply("replace", fmt::format("Hey! 2:30 works, let's loop in {}.", person));
    }
  };
}

ScriptedHandler always_asks() { return always("clarify", "Shorter or warmer?"); }

}  // namespace scripted

}  // namespace zanvel::writer
