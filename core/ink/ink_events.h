// Payloads of the ink overlay page's events ("ink-lines", "ink-done", "ink-log"), page to core.
// Plain values; safe to copy between threads.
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

constexpr auto describe_json(json::Tag<LinesEvent>) {
  return json::record("LinesEvent", json::field("lines", &LinesEvent::lines));
}

constexpr auto describe_json(json::Tag<DoneEvent>) {
  return json::record("DoneEvent", json::field("errors", &DoneEvent::errors));
}

constexpr auto describe_json(json::Tag<LogEvent>) {
  return json::record("LogEvent", json::field("text", &LogEvent::text));
}

}  // namespace zanvel::ink
