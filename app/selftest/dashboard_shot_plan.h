// What the "dashboard-shot" self-test shoots, read from its arguments, and the pure steps of its
// body: the window's address, each page's file, the page's cut of a capture and the wait for a
// page's ready report. Everything but ReadyReports is pure; ReadyReports is safe from any thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::selftest::dashboard_shot {

// The dashboard's pages in shooting order: what "all" stands for.
inline constexpr std::array<std::string_view, 13> kAllPages = {
    "home",        "voice", "appearance", "memory",  "timeline", "reminders", "connections",
    "store",       "agents", "privacy",   "account", "updates",  "help"};

struct ShotPlan {
  std::vector<std::string> pages;     // never empty
  std::optional<std::string> output;  // as typed on the command line
  std::string appearance = "dark";    // "dark" or "light"
};

// The plan of `args`, or the message of the first argument that is neither a page word nor an
// output path while no page is chosen: "unknown page '<argument>'".
std::expected<ShotPlan, std::string> parse_plan(const std::vector<std::string>& args);

// "index.html?view=dashboard&page=<first page>&appearance=<appearance>".
std::string window_address(const ShotPlan& plan);

// The PNG of `page`: in the shots folder without an output, the output itself for a one-page
// plan, else inside the output taken as a folder.
std::filesystem::path shot_path(const ShotPlan& plan, const std::filesystem::path& shots_folder, std::string_view page);

struct WindowCut {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The page's area in a capture: the window's inner position (past its frame) clamped at 0, its
// inner size at most the capture's; all physical pixels.
WindowCut window_cut(std::int32_t inner_x, std::int32_t inner_y, std::uint32_t inner_width, std::uint32_t inner_height,
                     std::uint32_t capture_width, std::uint32_t capture_height);

// The page a "dashboard-ready" payload names: its string member "page", else "".
std::string ready_page(const nlohmann::ordered_json& payload);

// A "dashboard-ready" report: its page and the ready stamp the page draws from it on, under
// which the screen shows the page as reported.
struct ReadyReport {
  std::string page;
  std::optional<int> stamp;
  friend bool operator==(const ReadyReport&, const ReadyReport&) = default;
};

// The report of a payload: its ready_page, and its integer member "stamp" when that is 1 to 31.
ReadyReport read_ready_report(const nlohmann::ordered_json& payload);

// The ready reports, in arrival order.
class ReadyReports {
 public:
  void push(ReadyReport report);

  // Takes reports until one is of `page` or of no page, and gives it; others are dropped. None
  // at the deadline.
  std::optional<ReadyReport> wait_for(std::string_view page, std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<ReadyReport> reports_;
};

}  // namespace zanvel::selftest::dashboard_shot
