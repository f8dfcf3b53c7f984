// The fixture page of the self-tests and the box colour pages. The fixture page is solid magenta,
// reports through its own scheme when it has been painted and counts the pointer presses that
// reach it; the box pages are one solid colour each. The counters are atomics: the request
// handler, the page-load hook and the test thread may touch them at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/page_scheme.h"
#include "app/shell/window_settings.h"

namespace zanvel::selftest::fixture {

// The scheme the fixture page is served under ("fixture://localhost/").
inline constexpr std::string_view kFixtureScheme = "fixture";

// The fixture page, byte for byte.
extern const std::string_view kFixturePage;

// Shared by the request handler, the fixture window's page-load hook and the test; never reset.
struct FixtureCounters {
  std::atomic<bool> ready{false};
  std::atomic<std::uint64_t> clicks{0};
  std::atomic<std::uint64_t> requests{0};
  std::atomic<std::uint64_t> html{0};
  std::atomic<std::uint64_t> page_started{0};
  std::atomic<std::uint64_t> page_finished{0};
};

struct FixtureResponse {
  int status = 200;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Answers one request of the fixture scheme; `address` is the request's path, with or without
// its query. "/ready..." sets ready and "/click..." counts a click (204, empty); any other path
// serves the page (200) and counts as html. Never fails.
FixtureResponse handle_request(FixtureCounters& counters, std::string_view address);

// The shell's handler of the fixture scheme over `counters`. The shell answers every response
// with status 200: the 204 answers come as empty bodies.
shell::SchemeHandler scheme_handler(std::shared_ptr<FixtureCounters> counters);

// Counts the page loads that start and finish in the fixture window.
shell::PageLoadHandler page_load_counter(std::shared_ptr<FixtureCounters> counters);

}  // namespace zanvel::selftest::fixture

namespace zanvel::selftest::boxes {

// The dark colour of a box page whose path gives no six hex digits.
inline constexpr std::string_view kDefaultColour = "10141f";

// A page without margins or scroll bars in the colour of the first six hex digits of `path` (the
// request's path, without its query), kept in their case; fewer digits give the default colour.
// Content-Type "text/html; charset=utf-8". Never fails.
shell::SchemeResponse handle_request(std::string_view path);

}  // namespace zanvel::selftest::boxes
