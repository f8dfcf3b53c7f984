// Why a live voice session or one connection attempt ended: the one error of the live voice
// connection and session. The connection's `LiveError` is the same type. A plain value; safe to
// copy between threads.
#pragma once

#include <cstdint>
#include <string>

namespace zanvel::voice {

class LiveEndReason {
 public:
  // The kind is the reason's number; Refused, UsageLimit and Rejected are never retried.
  enum class Kind : std::uint8_t {
    Refused = 0,          // HTTP 4xx other than 429 at the upgrade, or Close 1008 without a reason
    UsageLimit = 1,       // HTTP 429 at the upgrade
    Rejected = 2,         // Close 1008 with a reason
    Closed = 3,           // the connection closed or broke
    RequestFailed = 4,    // the request could not be built
    TransportFailed = 5,  // resolution, TCP, TLS, upgrade failure or the connect time limit
  };

  static LiveEndReason refused(std::uint16_t status) { return {Kind::Refused, status, {}}; }
  static LiveEndReason usage_limit() { return {Kind::UsageLimit, 429, {}}; }
  static LiveEndReason rejected(std::string message) { return {Kind::Rejected, 0, std::move(message)}; }
  static LiveEndReason closed(std::uint16_t code) { return {Kind::Closed, code, {}}; }
  static LiveEndReason request_failed(std::string message) {
    return {Kind::RequestFailed, 0, std::move(message)};
  }
  static LiveEndReason transport_failed(std::string message) {
    return {Kind::TransportFailed, 0, std::move(message)};
  }

  Kind kind() const { return kind_; }
  // The HTTP status of Refused and UsageLimit, the close code of Closed; 0 otherwise.
  std::uint16_t code() const { return code_; }
  // The text of Rejected, RequestFailed and TransportFailed; empty otherwise.
  const std::string& message() const { return message_; }
  bool is_retried() const {
    return kind_ == Kind::Closed || kind_ == Kind::RequestFailed || kind_ == Kind::TransportFailed;
  }

  // The sentence the voice agent shows, such as "Zanvel Cloud Live connection closed (1006)".
  std::string text() const;

  // Same kind and payload; two usage limits are always equal.
  friend bool operator==(const LiveEndReason& a, const LiveEndReason& b);

 private:
  LiveEndReason(Kind kind, std::uint16_t code, std::string message)
      : kind_(kind), code_(code), message_(std::move(message)) {}

  Kind kind_;
  std::uint16_t code_;
  std::string message_;
};

// The connection's name for the same error.
using LiveError = LiveEndReason;

}  // namespace zanvel::voice
