#include "core/screen/desktop_tools.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/screen/desktop_format.h"
#include "core/screen/lessons/lessons.h"

namespace zanvel::screen {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kSettleLimit = 1200ms;
constexpr std::array<std::string_view, 9> kNames = {
    "draw",       "open_app",    "open_url",      "list_open",     "list_tabs",
    "switch_tab", "show_screen", "replay_lesson", "look_at_screen"};

std::string string_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

}  // namespace

std::int32_t screen_number_arg(const json& args) {
  if (!args.is_object()) return 0;
  auto found = args.find("screen");
  if (found == args.end() || !found->is_number()) return 0;
  std::int64_t whole = 0;
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    whole = static_cast<std::int64_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
  } else if (found->is_number_integer()) {
    whole = found->get<std::int64_t>();
  } else {
    double value = std::trunc(found->get<double>());
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) {
      whole = std::numeric_limits<std::int64_t>::max();
    } else if (value <= -9223372036854775808.0) {
      whole = std::numeric_limits<std::int64_t>::min();
    } else {
      whole = static_cast<std::int64_t>(value);
    }
  }
  if (whole < std::numeric_limits<std::int32_t>::min() ||
      whole > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(whole);
}

ScreenTools::ScreenTools(runtime::Runtime& runtime, std::shared_ptr<ScreenService> screen,
                         std::shared_ptr<desktop::DesktopPort> desktop,
                         std::shared_ptr<const lessons::LessonsContext> lessons)
    : runtime_(runtime), screen_(std::move(screen)), desktop_(std::move(desktop)), lessons_(std::move(lessons)) {}

bool ScreenTools::handles(std::string_view name) {
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

boost::asio::awaitable<json> ScreenTools::with_front(json reply) {
  co_await screen_->wait_until_settled(runtime_, kSettleLimit);
  auto front = co_await runtime_.spawn_blocking([this] { return desktop_->frontmost_app(); });
  if (reply.is_object() && !reply.contains("error")) reply["front"] = front.value_or("unknown");
  co_return reply;
}

boost::asio::awaitable<json> ScreenTools::call(std::string name, json args) {
  ScreenService& screen = *screen_;
  desktop::DesktopPort& desktop = *desktop_;
  auto blocking = [this](auto work) { return runtime_.spawn_blocking(std::move(work)); };
  if (name == "look_at_screen") co_return json{{"ok", true}};
  if (name == "show_screen") {
    std::int32_t number = screen_number_arg(args);
    auto show = [&screen, number] { return screen.show_screen(number); };
    co_return co_await blocking(show);
  }
  if (name == "list_open") {
    co_return co_await blocking([&] { return describe_open_windows(screen, desktop); });
  }
  if (name == "list_tabs") {
    co_return co_await blocking([&desktop] { return describe_browser_tabs(desktop); });
  }
  if (name == "open_app") {
    std::string request = string_arg(args, "name");
    json reply = co_await blocking([&desktop, &request] { return open_app_tool(desktop, request); });
    co_return co_await with_front(std::move(reply));
  }
  if (name == "open_url") {
    std::string url = string_arg(args, "url");
    json reply = co_await blocking([&desktop, &url] { return open_url_tool(desktop, url); });
    co_return co_await with_front(std::move(reply));
  }
  if (name == "switch_tab") {
    std::string id = string_arg(args, "id");
    json reply = co_await blocking([&desktop, &id] { return switch_tab_tool(desktop, id); });
    co_return co_await with_front(std::move(reply));
  }
  if (name == "draw" || name == "replay_lesson") {
    if (!lessons_) co_return json{{"error", "Drawing is off: Zanvel's drawing engine is not installed."}};
    if (name == "draw") co_return co_await lessons::run_draw_tool(*lessons_, string_arg(args, "request"), std::nullopt, false);
    co_return co_await lessons::replay_lesson(*lessons_, string_arg(args, "name"));
  }
  co_return json{{"error", "Unknown screen tool " + name}};
}

}  // namespace zanvel::screen
