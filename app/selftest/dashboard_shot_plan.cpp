#include "app/selftest/dashboard_shot_plan.h"

#include <algorithm>

#include "app/selftest/ready_stamp.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

constexpr std::string_view kAll = "all";

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lowered;
}

bool is_page_word(std::string_view word) {
  return word == kAll || std::ranges::find(kAllPages, word) != kAllPages.end();
}

// The text after the last dot of the last path component; none for a leading dot or no dot.
std::string_view extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool looks_like_output(std::string_view argument) {
  return argument.find_first_of("/\\") != std::string_view::npos || ascii_lower(extension(argument)) == "png";
}

std::vector<std::string> pages_of(const std::optional<std::string>& word) {
  if (!word) return {"home"};
  if (*word == kAll) return {kAllPages.begin(), kAllPages.end()};
  return {*word};
}

}  // namespace

std::expected<ShotPlan, std::string> parse_plan(const std::vector<std::string>& args) {
  ShotPlan plan;
  std::optional<std::string> page;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument == "--appearance" && i + 1 < args.size()) {
      if (ascii_lower(args[++i]) == "light") plan.appearance = "light";
      continue;
    }
    if (argument.starts_with("-")) continue;
    if (!page) {
      std::string word = ascii_lower(argument);
      if (is_page_word(word)) {
        page = std::move(word);
        continue;
      }
    }
    if (page || looks_like_output(argument)) {
      if (!plan.output) plan.output = argument;
      continue;
    }
    return std::unexpected("unknown page '" + argument + "'");
  }
  plan.pages = pages_of(page);
  return plan;
}

std::string window_address(const ShotPlan& plan) {
  return "index.html?view=dashboard&page=" + plan.pages.front() + "&appearance=" + plan.appearance;
}

std::filesystem::path shot_path(const ShotPlan& plan, const std::filesystem::path& shots_folder, std::string_view page) {
  const std::string file = std::string(page) + ".png";
  if (!plan.output) return shots_folder / file;
  if (plan.pages.size() == 1) return *plan.output;
  return std::filesystem::path(*plan.output) / file;
}

WindowCut window_cut(std::int32_t inner_x, std::int32_t inner_y, std::uint32_t inner_width, std::uint32_t inner_height,
                     std::uint32_t capture_width, std::uint32_t capture_height) {
  return {.x = static_cast<std::uint32_t>(std::max(inner_x, 0)),
          .y = static_cast<std::uint32_t>(std::max(inner_y, 0)),
          .width = std::min(inner_width, capture_width),
          .height = std::min(inner_height, capture_height)};
}

std::string ready_page(const nlohmann::ordered_json& payload) {
  if (!payload.is_object()) return {};
  auto page = payload.find("page");
  if (page == payload.end() || !page->is_string()) return {};
  return page->get<std::string>();
}

ReadyReport read_ready_report(const nlohmann::ordered_json& payload) {
  ReadyReport report{ready_page(payload), std::nullopt};
  if (!payload.is_object()) return report;
  auto stamp = payload.find("stamp");
  if (stamp == payload.end() || !stamp->is_number_integer()) return report;
  const auto number = stamp->get<std::int64_t>();
  if (number >= 1 && number <= ready_stamp::kStampCount) report.stamp = static_cast<int>(number);
  return report;
}

void ReadyReports::push(ReadyReport report) {
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
  }
  arrived_.notify_all();
}

std::optional<ReadyReport> ReadyReports::wait_for(std::string_view page,
                                                  std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!arrived_.wait_until(lock, deadline, [&] { return !reports_.empty(); })) return std::nullopt;
    ReadyReport report = std::move(reports_.front());
    reports_.pop_front();
    if (report.page.empty() || report.page == page) return report;
  }
}

}  // namespace zanvel::selftest::dashboard_shot
