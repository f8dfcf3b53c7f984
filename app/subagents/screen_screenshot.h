// The screen service as the job registry's screenshot port: one JPEG of the target display,
// 1920 wide at quality 80, taken on the blocking pool. Safe from any thread.
#pragma once

#include <memory>

#include "core/runtime/runtime.h"
#include "core/screen/screen_service.h"
#include "core/subagents/ports.h"

namespace zanvel::app::subagents {

class ScreenScreenshot final : public zanvel::subagents::ScreenshotPort {
 public:
  ScreenScreenshot(runtime::Runtime& runtime, std::shared_ptr<screen::ScreenService> screen)
      : runtime_(runtime), screen_(std::move(screen)) {}
  std::string describe() const override { return "ScreenService { .. }"; }
  boost::asio::awaitable<std::expected<std::string, std::string>> capture() override;

 private:
  runtime::Runtime& runtime_;
  std::shared_ptr<screen::ScreenService> screen_;
};

}  // namespace zanvel::app::subagents
