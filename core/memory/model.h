// The memory's model calls: the interface the passes ask through, its provider-backed
// implementation, and the one request shape and reply reading they share. `VertexModel` keeps
// only shared handles; safe to use from any task.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/memory/memory_error.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::memory {

// The model id every memory pass asks for.
inline constexpr std::string_view kMemoryModel = "gemini-3.5-flash-lite";

// The time limit of one memory model request.
inline constexpr std::chrono::seconds kMemoryModelTimeout{120};

class MemoryModel {
 public:
  virtual ~MemoryModel() = default;
  // One Gemini-shaped request; the raw reply or a model error.
  virtual boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string model,
                                                                                      nlohmann::json request) = 0;
  // The model that a request for `requested` goes to, as errors name it.
  virtual std::string model_asked(std::string_view requested) const { return std::string(requested); }
};

// Sends through the provider's one-shot generation with the settings at the moment of each call.
class VertexModel final : public MemoryModel {
 public:
  explicit VertexModel(std::shared_ptr<provider::Provider> provider,
                       std::chrono::milliseconds timeout = kMemoryModelTimeout);
  boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string model,
                                                                              nlohmann::json request) override;
  // The id the chosen back-end is sent for `requested`, with the settings of this moment.
  std::string model_asked(std::string_view requested) const override;

 private:
  std::shared_ptr<provider::Provider> provider_;
  std::chrono::milliseconds timeout_;
};

}  // namespace zanvel::memory

namespace zanvel::memory::model {

// {"systemInstruction", "contents" (one user message), "generationConfig" asking for JSON}.
nlohmann::json build_request(std::string_view system, std::string_view user);

// The JSON object the model wrote: the whole text, a fenced block or the span between braces.
std::expected<nlohmann::json, MemoryError> parse_reply(std::string_view model, const nlohmann::json& reply);

}  // namespace zanvel::memory::model
