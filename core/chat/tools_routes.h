// Where the chat sends a tool call by name, given what this system offers, and the refusal
// texts of the tools it cannot run. Pure functions over constant tables; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::connections {
struct ConnectionServices;
}

namespace zanvel::chat {

enum class ToolRoute : std::uint8_t {
  Connection,
  Recall,
  Remember,
  ReadSnapshots,
  PauseCapture,
  ReadFile,
  ListFiles,
  SearchFiles,
  Guide,
  WebSearch,
  Input,
  Reminders,
  RunShell,
  ReportIssue,
  Refused,
};

// What the chat's tools object holds.
struct ToolReach {
  const connections::ConnectionServices* connections = nullptr;
  bool memory = false;
  bool provider = false;
  bool input = false;
  bool issue_reports = false;  // a reporter with a confirmer is there
};

// The route of `name`; Refused when this system cannot carry the call out.
ToolRoute route_of(std::string_view name, const ToolReach& reach);

// {"error": ...} for a refused call: the "not available" forms or "Unknown tool {name}".
nlohmann::json refusal(std::string_view name, const ToolReach& reach);

}  // namespace zanvel::chat
