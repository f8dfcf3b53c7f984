// Payloads of the ink overlay page's events ("ink-lines", "ink-done", "ink-log"), page to core,
// and of the shell's word that the page's web process ended. Plain values; safe to copy between
// threads.
#pragma once

#include <string>
#include <vector>

#include "core/json/describe.h"

namespace zanvel::ink {

struct LinesEvent {
  std::vector<std::string> lines;
};

// The error texts the page reports for the finished run.
struct DoneEvent {
  std::vector<std::string> errors;
};

struct LogEvent {
  std::string text;
};

struct WebProcessEndedEvent {
  std::string reason;
};

constexpr auto describe_json(json::Tag<LinesEvent>) {
  return json::record("LinesEvent", json::field("lines", &LinesEvent::lines));
}

constexpr auto describe_json(json::Tag<DoneEvent>) {
  return json::record("DoneEvent", json::field("errors", &DoneEvent::errors));
}

constexpr auto describe_json(json::Tag<LogEvent>) {
  return json::record("LogEvent", json::field("text", &LogEvent::text));
}

constexpr auto describe_json(json::Tag<WebProcessEndedEvent>) {
  return json::record("WebProcessEndedEvent", json::field("reason", &WebProcessEndedEvent::reason));
}

}  // namespace zanvel::ink
