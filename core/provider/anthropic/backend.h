// The Anthropic back-end: one Messages request from a Gemini-shaped request with the user's key,
// answered whole (one-shot) or as a stream of Gemini-shaped chunks. Calls are independent and may
// run at once on the runtime, sharing only the HTTP client; a translator belongs to one task.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/provider/openai/translate.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"
#include "core/provider/stream.h"

namespace zanvel::provider::backend_anthropic {

inline constexpr std::string_view kTitle = "Anthropic";
inline constexpr std::string_view kApiVersion = "2023-06-01";

std::expected<::zanvel::http::Request, ProviderError> prepare_request(const ResolvedSettings& settings,
                                                                      std::string_view model,
                                                                      const GeminiRequest& request,
                                                                      std::chrono::milliseconds timeout,
                                                                      ReplyMode mode);

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest request);

struct PendingToolUse {
  std::string id;
  std::string name;
  std::string partial_json;
};

// What one line of the Messages event stream asks for.
struct EventStep {
  std::optional<Json> chunk;
  std::optional<ProviderError> failure;
  bool complete = false;  // "message_stop"

  static EventStep none() { return {std::nullopt, std::nullopt, false}; }
  static EventStep send(Json chunk) { return {std::move(chunk), std::nullopt, false}; }
  static EventStep fail(ProviderError error) { return {std::nullopt, std::move(error), false}; }
  static EventStep stop() { return {std::nullopt, std::nullopt, true}; }
};

class StreamTranslator {
 public:
  EventStep on_line(std::string_view line);

 private:
  EventStep on_event(const std::string& type, const Json& event);
  EventStep on_block_stop(std::int64_t index);

  std::map<std::int64_t, PendingToolUse> tools_;
};

// The task body. A body that ends before "message_stop" fails with
// "Anthropic stream ended before completion.".
boost::asio::awaitable<void> stream(std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
                                    std::string model, GeminiRequest request, std::chrono::milliseconds timeout,
                                    http::EventSender events);

}  // namespace zanvel::provider::backend_anthropic
