// The failure of a voice agent scenario: where it came from and its text. A plain value.
#pragma once

#include <string>
#include <utility>

namespace zanvel::agent::selftest {

struct ScenarioError {
  enum class Kind { Io, Settings, Account, WebSocket, Json, Check };
  Kind kind;
  std::string detail;  // the cause's own text; Check: the label

  static ScenarioError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static ScenarioError settings(std::string text) { return {Kind::Settings, std::move(text)}; }
  static ScenarioError account(std::string text) { return {Kind::Account, std::move(text)}; }
  static ScenarioError websocket(std::string text) { return {Kind::WebSocket, std::move(text)}; }
  static ScenarioError json(std::string text) { return {Kind::Json, std::move(text)}; }
  static ScenarioError check(std::string label) { return {Kind::Check, std::move(label)}; }

  std::string to_string() const {
    switch (kind) {
      case Kind::Io: return "mock I/O failed: " + detail;
      case Kind::Settings: return "settings error: " + detail;
      case Kind::Account: return "account error: " + detail;
      case Kind::WebSocket: return "WebSocket error: " + detail;
      case Kind::Json: return "invalid JSON: " + detail;
      case Kind::Check: return "selftest check failed: " + detail;
    }
    return detail;
  }
};

}  // namespace zanvel::agent::selftest
