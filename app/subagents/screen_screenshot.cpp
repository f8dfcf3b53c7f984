#include "app/subagents/screen_screenshot.h"

namespace zanvel::app::subagents {

boost::asio::awaitable<std::expected<std::string, std::string>> ScreenScreenshot::capture() {
  auto image = co_await screen_->capture(runtime_, 1920, 80);
  if (!image || image->empty()) co_return std::unexpected(std::string("screen capture unavailable"));
  co_return std::string(image->begin(), image->end());
}

}  // namespace zanvel::app::subagents
