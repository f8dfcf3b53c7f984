// The failure of a model request and the event of a generation stream. Plain values; safe to copy
// and move between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/provider/account_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider {

class ProviderError {
 public:
  // A message shown unchanged, with the HTTP status of a refused request where one applies.
  struct Failed {
    std::string message;
    std::optional<std::uint16_t> status;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // An account or gateway failure, passed on unchanged.
  struct AccountFailed {
    AccountError error;
    friend bool operator==(const AccountFailed&, const AccountFailed&) = default;
  };

  ProviderError(Failed failed) : value_(std::move(failed)) {}
  ProviderError(AccountFailed failed) : value_(std::move(failed)) {}

  static ProviderError failed(std::string message, std::optional<std::uint16_t> status = {}) {
    return ProviderError(Failed{std::move(message), status});
  }
  static ProviderError account(AccountError error) { return ProviderError(AccountFailed{std::move(error)}); }

  bool is_account() const { return std::holds_alternative<AccountFailed>(value_); }
  const std::variant<Failed, AccountFailed>& value() const { return value_; }

  // The text form: the account error's text or the message; never the status.
  const std::string& message() const;
  const std::string& fmt() const { return message(); }
  std::optional<std::uint16_t> status() const;

  friend bool operator==(const ProviderError&, const ProviderError&) = default;

 private:
  std::variant<Failed, AccountFailed> value_;
};

// A plain failure with a copy of `text` and no status.
inline ProviderError failed(std::string_view text) { return ProviderError::failed(std::string(text)); }

// One event of a generation stream: a Gemini-shaped reply chunk or a failure. A failure is the last
// event its task sends; there is no end event.
class StreamEvent {
 public:
  StreamEvent(Json chunk) : value_(std::move(chunk)) {}
  StreamEvent(ProviderError error) : value_(std::move(error)) {}

  bool is_chunk() const { return std::holds_alternative<Json>(value_); }
  bool is_failure() const { return !is_chunk(); }
  const Json& chunk() const { return std::get<Json>(value_); }
  Json& chunk() { return std::get<Json>(value_); }
  const ProviderError& error() const { return std::get<ProviderError>(value_); }

 private:
  std::variant<Json, ProviderError> value_;
};

}  // namespace zanvel::provider
