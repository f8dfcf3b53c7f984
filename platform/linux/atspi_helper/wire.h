// The messages between the desktop ports and their accessibility helper process: one compact
// JSON object a line on a stream socket. The ports send calls; the helper answers each call by
// its id, with a value or an error, and tells events (the keyboard focus moved) unasked.
// Pure functions and a plain buffer; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/desktop/input_action_error.h"
#include "core/json/record.h"

namespace zanvel::platform::atspi_helper {

struct CallRequest {
  std::uint64_t id = 0;
  std::string call;
  std::uint32_t limit_ms = 0;  // how long the caller waits for the answer
  nlohmann::ordered_json args;
};

struct CallReply {
  std::uint64_t id = 0;
  nlohmann::ordered_json value;
};

enum class ErrorKind : std::uint8_t { Unavailable, NotAllowed, Failed };

struct CallFailure {
  std::uint64_t id = 0;
  ErrorKind error = ErrorKind::Failed;
  std::string context;
  std::string detail;
};

struct HelperEvent {
  std::string name;
};

inline constexpr std::string_view kFocusEvent = "focus";
// The focused field's caret or text changed, or a window moved or changed size.
inline constexpr std::string_view kFieldEvent = "field";
inline constexpr std::string_view kReadyEvent = "ready";

using HelperMessage = std::variant<CallRequest, CallReply, CallFailure, HelperEvent>;

constexpr auto describe_json(json::Tag<CallRequest>) {
  return json::record("CallRequest", json::field("id", &CallRequest::id), json::field("call", &CallRequest::call),
                      json::field("limit_ms", &CallRequest::limit_ms), json::field("args", &CallRequest::args));
}
constexpr auto describe_json(json::Tag<CallReply>) {
  return json::record("CallReply", json::field("id", &CallReply::id), json::field("value", &CallReply::value));
}
constexpr auto describe_json(json::Tag<ErrorKind>) {
  return json::choices<ErrorKind>("unavailable", "not_allowed", "failed");
}
constexpr auto describe_json(json::Tag<CallFailure>) {
  return json::record("CallFailure", json::field("id", &CallFailure::id), json::field("error", &CallFailure::error),
                      json::field("context", &CallFailure::context), json::field("detail", &CallFailure::detail));
}
constexpr auto describe_json(json::Tag<HelperEvent>) {
  return json::record("HelperEvent", json::field("name", &HelperEvent::name));
}
constexpr auto describe_json(json::Tag<HelperMessage>) {
  return json::family<HelperMessage>("HelperMessage", "kind", json::alternative<CallRequest>("call"),
                                     json::alternative<CallReply>("reply"), json::alternative<CallFailure>("failure"),
                                     json::alternative<HelperEvent>("event"));
}

// One message as its line, the newline included.
std::string encode(const HelperMessage& message);
// One line without its newline.
std::expected<HelperMessage, std::string> decode(std::string_view line);

CallFailure failure_of(std::uint64_t id, const desktop::InputActionError& error);
desktop::InputActionError error_of(const CallFailure& failure);

// Bytes as they arrive, cut into lines. A line longer than the limit makes the stream unusable.
class LineBuffer {
 public:
  static constexpr std::size_t kLineLimit = 16u << 20;

  void append(std::string_view bytes);
  // The next whole line without its newline; none until one has arrived.
  std::optional<std::string> next_line();
  bool overflowed() const { return overflowed_; }

 private:
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no newline
  bool overflowed_ = false;
};

}  // namespace zanvel::platform::atspi_helper
