// ScreenTools: the desktop tool set of the voice agent: look_at_screen, show_screen, list_open,
// list_tabs, open_app, open_url, switch_tab, draw and replay_lesson. Built once and never changed;
// calls stand alone. Port and screen calls run on the runtime's blocking pool, so a call never
// blocks a runtime worker. Safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/desktop/ports.h"
#include "core/runtime/runtime.h"
#include "core/screen/screen_service.h"

namespace zanvel::screen {

namespace lessons {
struct LessonsContext;
}

// The number show_screen asks for: whole numbers as they are, others truncated; anything that
// is not a number, or does not fit 32 bits, is 0.
std::int32_t screen_number_arg(const nlohmann::json& args);

class ScreenTools {
 public:
  // Without a lessons context, draw and replay_lesson answer that drawing is off.
  ScreenTools(runtime::Runtime& runtime, std::shared_ptr<ScreenService> screen,
              std::shared_ptr<desktop::DesktopPort> desktop,
              std::shared_ptr<const lessons::LessonsContext> lessons = nullptr);

  static bool handles(std::string_view name);
  // One reply object; every failure is a reply with "error".
  boost::asio::awaitable<nlohmann::json> call(std::string name, nlohmann::json args);

 private:
  // The reply with "front" added after the settle wait, unless it is an error.
  boost::asio::awaitable<nlohmann::json> with_front(nlohmann::json reply);

  runtime::Runtime& runtime_;
  std::shared_ptr<ScreenService> screen_;
  std::shared_ptr<desktop::DesktopPort> desktop_;
  std::shared_ptr<const lessons::LessonsContext> lessons_;
};

}  // namespace zanvel::screen
