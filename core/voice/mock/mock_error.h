// The one error of the live voice mock server and of the live self-test's set-up. Its message is
// a fixed text; the system's text of a failed socket step is kept apart in `cause`. A plain
// value; safe to copy between threads.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::voice::mock {

struct LiveMockError {
  enum class Kind { Io, Settings, Account, WebSocket, Json, Unexpected, Send };
  Kind kind;
  std::string_view label = {};  // Unexpected: the step
  std::string cause = {};       // Io, WebSocket: the system's text, when known

  static LiveMockError io(std::string cause = {}) { return {Kind::Io, {}, std::move(cause)}; }
  static LiveMockError settings() { return {Kind::Settings}; }
  static LiveMockError account() { return {Kind::Account}; }
  static LiveMockError websocket(std::string cause = {}) { return {Kind::WebSocket, {}, std::move(cause)}; }
  static LiveMockError json() { return {Kind::Json}; }
  static LiveMockError unexpected(std::string_view label) { return {Kind::Unexpected, label}; }
  static LiveMockError send() { return {Kind::Send}; }

  std::string message() const {
    switch (kind) {
      case Kind::Io: return "mock socket I/O failed";
      case Kind::Settings: return "mock settings could not be loaded";
      case Kind::Account: return "mock account could not be loaded";
      case Kind::WebSocket: return "mock WebSocket error";
      case Kind::Json: return "mock saw a non-JSON message";
      case Kind::Unexpected: return "unexpected Live message or event: " + std::string(label);
      case Kind::Send: return "sending a Live command failed";
    }
    return {};
  }
};

}  // namespace zanvel::voice::mock
