// The draw model of the desktop app: the user's model provider writes the drawing program for
// the draw tool's instruction, request and square screenshot. One request a call; safe to share.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/screen/lessons/draw_model.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::screen::lessons {

class ProviderDrawModel : public DrawModel {
 public:
  static constexpr std::string_view kModel = "gemini-3.8-flash";
  static constexpr std::chrono::seconds kTimeout{60};

  explicit ProviderDrawModel(std::shared_ptr<provider::Provider> provider,
                             std::chrono::milliseconds timeout = kTimeout);

  std::string debug_name() const override { return "ProviderDrawModel"; }
  std::string model_name() const override { return std::string(kModel); }
  // The reply's text in one piece, or the provider's failure.
  boost::asio::awaitable<std::expected<void, std::string>> stream_program(std::string instruction, std::string request,
                                                                          std::string image_base64,
                                                                          ChunkCallback on_chunk) override;

 private:
  std::shared_ptr<provider::Provider> provider_;
  std::chrono::milliseconds timeout_;
};

}  // namespace zanvel::screen::lessons
