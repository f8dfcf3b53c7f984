#include "app/selftest/fixture.h"

#include <fmt/format.h>

namespace zanvel::selftest::fixture {

const std::string_view kFixturePage =
    "<!doctype html><html><head><meta charset=utf-8><style>html,body{margin:0;width:100%;height:100%;"
    "background:#ff00ff;overflow:hidden;user-select:none}</style></head><body><script>"
    "document.addEventListener('pointerdown',e=>{fetch('/click?x='+Math.round(e.clientX)+'&y='+"
    "Math.round(e.clientY)).catch(()=>{});});const mark=()=>fetch('/ready').catch(()=>{});"
    "requestAnimationFrame(()=>requestAnimationFrame(mark));window.addEventListener('load',mark,{once:true});"
    "</script></body></html>";

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";

bool path_starts(std::string_view path, std::string_view prefix) {
  return path.size() > 5 && path.substr(0, 6) == prefix;
}

}  // namespace

FixtureResponse handle_request(FixtureCounters& counters, std::string_view address) {
  counters.requests.fetch_add(1);
  std::string_view path = address.substr(0, address.find('?'));
  if (path_starts(path, "/ready")) {
    counters.ready.store(true);
    return {204, {}, {}};
  }
  if (path_starts(path, "/click")) {
    counters.clicks.fetch_add(1);
    return {204, {}, {}};
  }
  counters.html.fetch_add(1);
  return {200, {{"Content-Type", std::string(kHtml)}}, std::string(kFixturePage)};
}

shell::SchemeHandler scheme_handler(std::shared_ptr<FixtureCounters> counters) {
  return [counters = std::move(counters)](std::string_view path) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    FixtureResponse response = handle_request(*counters, path);
    auto type = response.headers.find("Content-Type");
    std::string mime = type == response.headers.end() ? "text/plain" : type->second;
    return shell::SchemeResponse{std::move(mime), std::move(response.body), {}};
  };
}

shell::PageLoadHandler page_load_counter(std::shared_ptr<FixtureCounters> counters) {
  return [counters = std::move(counters)](shell::Window&, shell::PageLoad load) {
    if (load == shell::PageLoad::Started) {
      counters->page_started.fetch_add(1);
    } else {
      counters->page_finished.fetch_add(1);
    }
  };
}

}  // namespace zanvel::selftest::fixture

namespace zanvel::selftest::boxes {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first six hex digits of the path in their case, every other character skipped ("/" too);
// the default when there are fewer.
std::string box_colour_digits(std::string_view path) {
  std::string digits;
  for (char c : path) {
    if (!is_hex_digit(c)) continue;
    digits += c;
    if (digits.size() == 6) return digits;
  }
  return std::string(kDefaultColour);
}

}  // namespace

shell::SchemeResponse handle_request(std::string_view path) {
  std::string page = fmt::format(
      "<!doctype html><html><head><style>html,body{{margin:0;width:100%;height:100%;overflow:hidden;"
      "background:#{};}}</style></head><body></body></html>",
      box_colour_digits(path));
  return {"text/html; charset=utf-8", std::move(page), {}};
}

}  // namespace zanvel::selftest::boxes
