// How smoothly the timeline page scrolls a long list: the real dashboard page fed 10,000
// activity rows (its record answered by the bench), scrolled 60 px a frame for 300 frames in
// WebKitGTK, beside a bare page listing the same rows as plain elements, scrolled alike, in
// alternating rounds of one run. A frame's time is the page's main-thread work for it: from its
// animation-frame callback, which moves the scroll position, to a message posted there, which
// runs once that frame's style, layout and paint are done. The frames' intervals are printed too.
// Goals: the timeline's 95th-percentile frame time at most 1.5x the bare list's, and within the
// 16.7 ms frame budget. Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/dashboard_scroll [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/context/context.h"
#include "app/dashboard/dashboard_window.h"
#include "app/selftest/dashboard_shot_plan.h"
#include "app/shell/main_loop.h"
#include "bench/verdict.h"
#include "bench/webkit_page.h"

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
using Json = nlohmann::ordered_json;

constexpr int kRows = 10'000;
constexpr int kFrames = 300;
constexpr int kStepPixels = 60;
constexpr double kFrameBudgetMs = 16.7;
constexpr std::string_view kBareScheme = "benchlist";
constexpr std::int64_t kFirstRowTime = 1'798'400'000;

struct Row {
  int id;
  std::int64_t timestamp;
  std::string app, title, preview;
};

std::vector<Row> rows() {
  static const char* const apps[] = {"Zed", "Google Chrome", "Notes", "Terminal", "Mail"};
  std::vector<Row> list;
  for (int i = 0; i < kRows; ++i) {
    list.push_back({i + 1, kFirstRowTime + 60 * i, apps[i % 5], fmt::format("Window {} — project", i),
                    fmt::format("Line {} of what the window showed: a sentence of ordinary length.", i)});
  }
  return list;
}

Json timeline_record(const std::vector<Row>& list) {
  Json activities = Json::array();
  for (const Row& row : list) {
    activities.push_back(
        {{"id", row.id}, {"timestamp", row.timestamp}, {"app", row.app}, {"title", row.title}, {"preview", row.preview}});
  }
  return {{"summaries", Json::array()}, {"activities", std::move(activities)}};
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

std::string bare_list_page(const std::vector<Row>& list) {
  std::string body =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;height:100%}"
      "#list{height:100%;overflow-y:auto;font:13px sans-serif}.row{padding:6px 24px}</style></head>"
      "<body><div id=\"list\">";
  for (const Row& row : list) {
    body += fmt::format("<div class=\"row\"><div>{}</div><div>{} {}</div><div>{}</div></div>", row.timestamp,
                        escaped(row.app), escaped(row.title), escaped(row.preview));
  }
  return body + "</div></body></html>";
}

// Scrolls the element `selector` picks and leaves the frames' times in window.__scrollFigures.
std::string scroll_script(std::string_view selector) {
  return fmt::format(R"JS((() => {{
  const list = document.querySelector({});
  if (!list) return "no list";
  window.__scrollFigures = null;
  list.scrollTop = 0;
  const work = [], intervals = [];
  const channel = new MessageChannel();
  let started = 0, last = 0, frames = 0;
  channel.port1.onmessage = () => work.push(performance.now() - started);
  const step = (now) => {{
    if (last > 0) intervals.push(now - last);
    last = now;
    if (frames === {}) {{
      window.__scrollFigures = JSON.stringify({{ work, intervals, top: list.scrollTop }});
      return;
    }}
    started = performance.now();
    list.scrollTop += {};
    channel.port2.postMessage(0);
    frames += 1;
    requestAnimationFrame(step);
  }};
  requestAnimationFrame(step);
  return "scrolling";
}})())JS",
                     Json(std::string(selector)).dump(), kFrames, kStepPixels);
}

struct Figures {
  std::vector<double> work;
  std::vector<double> intervals;
};

// The window is brought to the front first: a covered page may get no animation frames.
std::optional<Figures> scroll(shell::Window& window, std::string_view selector) {
  (void)window.show();
  (void)window.set_focus();
  shell::testing::pump_for(200ms);
  if (bench::evaluate_in(window, scroll_script(selector)) != "scrolling") return std::nullopt;
  std::optional<std::string> text;
  const bool done = shell::testing::pump_until(
      [&] {
        text = bench::evaluate_in(window, "window.__scrollFigures || ''");
        if (!text || text->empty()) shell::testing::pump_for(100ms);
        return text && !text->empty();
      },
      60s);
  if (!done) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  return Figures{value["work"].get<std::vector<double>>(), value["intervals"].get<std::vector<double>>()};
}

double percentile95(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

void append(Figures& into, const Figures& from) {
  into.work.insert(into.work.end(), from.work.begin(), from.work.end());
  into.intervals.insert(into.intervals.end(), from.intervals.begin(), from.intervals.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char scratch[] = "/tmp/zanvel-dashboard-scroll-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "dashboard scroll: no display\n");
    return 2;
  }
  auto record = context::build_context();
  if (!record) return 2;
  const std::vector<Row> list = rows();
  const Json timeline = timeline_record(list);
  const std::string bare_page = bare_list_page(list);
  // The timeline's record is the long list; every other page command is not there.
  auto invoke = [&timeline](shell::InvokeRequest request, shell::InvokeReply reply) {
    if (request.command == "dashboard_timeline_get") reply.send(timeline);
    else reply.send(std::unexpected(commands::not_found_error(request.command)));
  };
  auto app = shell::Shell::create(context::shell_config(std::move(*record), invoke));
  if (!app) return 2;
  auto served = (*app)->register_scheme(kBareScheme, [&bare_page](std::string_view) {
    return std::expected<shell::SchemeResponse, shell::ShellError>(shell::SchemeResponse{"text/html", bare_page, {}});
  });
  if (!served) return 2;
  int ready = 0;
  (*app)->listen("dashboard-ready", {"*"}, [&](const shell::PageEvent& event) {
    if (selftest::dashboard_shot::ready_page(event.payload) == "timeline") ++ready;
  });

  auto page = (*app)->create_window(dashboard::dashboard_window_settings("timeline"));
  shell::WindowSettings bare_settings;
  bare_settings.label = "bare-list";
  bare_settings.title = "Bare list";
  bare_settings.url = std::string(kBareScheme) + "://localhost/index.html";
  bare_settings.size = {920, 700};
  auto bare = (*app)->create_window(bare_settings);
  if (!page || !bare) return 2;
  bench::LoadWatch bare_load(**bare);
  const bool loaded = shell::testing::pump_until([&] { return ready > 0; }, 60s) && bare_load.wait(60s);
  const auto shown = bench::evaluate_in(**page, "String(document.querySelectorAll('[data-activity]').length)");
  if (!loaded || shown != std::to_string(kRows)) {
    std::fprintf(stderr, "dashboard scroll: the timeline shows %s rows, not %d\n", shown.value_or("no").c_str(), kRows);
    return 2;
  }

  Figures timeline_figures, bare_figures;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool timeline_turn = (round + turn) % 2 == 0;
      auto figures = timeline_turn ? scroll(**page, ".dash-scroll") : scroll(**bare, "#list");
      if (!figures) {
        std::fprintf(stderr, "dashboard scroll: the %s did not scroll\n", timeline_turn ? "timeline" : "bare list");
        return 2;
      }
      append(timeline_turn ? timeline_figures : bare_figures, *figures);
    }
  }
  const double timeline_p95 = percentile95(timeline_figures.work);
  const double bare_p95 = percentile95(bare_figures.work);
  fmt::print("scrolling {} rows, {} frames of {} px a round, {} rounds\n", kRows, kFrames, kStepPixels, rounds);
  fmt::print("  frame work p95:      timeline {:6.2f} ms, bare list {:6.2f} ms\n", timeline_p95, bare_p95);
  fmt::print("  frame work median:   timeline {:6.2f} ms, bare list {:6.2f} ms\n", bench::median(timeline_figures.work),
             bench::median(bare_figures.work));
  fmt::print("  frame interval p95:  timeline {:6.2f} ms, bare list {:6.2f} ms\n",
             percentile95(timeline_figures.intervals), percentile95(bare_figures.intervals));
  bench::Verdicts verdicts;
  verdicts.at_most("timeline p95 frame / bare list p95 frame", timeline_p95 / std::max(bare_p95, 0.001), 1.5);
  verdicts.at_most("timeline p95 frame", timeline_p95, kFrameBudgetMs, " ms");
  bench::close_and_wait(**app, *page);
  bench::close_and_wait(**app, *bare);
  app->reset();
  return verdicts.exit_code();
}
