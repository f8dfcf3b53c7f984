// The small function-calling loop of background model passes: one request built from a system
// text, a user text and optional JPEG images; tool calls run through the caller's handler and are
// answered; at most three requests; the answer must be one JSON object. Runs in its caller's task;
// requests and tool calls are strictly one at a time.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::provider::model {

struct ToolLoopRequest {
  std::string model{};
  std::string system_text{};
  std::string user_text{};
  std::vector<std::string> images{};  // whole JPEG files
  std::vector<Json> tool_declarations{};
  std::chrono::milliseconds timeout{0};
  // The id the chosen back-end is sent for `model`, as failures name it; empty: `model` itself.
  std::string asked_model{};
};

class ToolHandler {
 public:
  virtual ~ToolHandler() = default;
  // The tool's result, which may itself describe an error.
  virtual boost::asio::awaitable<Json> call(std::string name, Json arguments) = 0;
};

// {"error": "Unknown tool " + name}.
Json unknown_tool_response(std::string_view name);

// The handler of callers that offer no tools: every name is unknown.
ToolHandler& refuse_tool();

// One model request of the loop.
using GenerateFn = std::function<boost::asio::awaitable<std::expected<GeminiReply, ProviderError>>(GeminiRequest)>;

boost::asio::awaitable<std::expected<Json, ProviderError>> run_tool_loop(ToolHandler& handler, GenerateFn generate,
                                                                        const ToolLoopRequest& request);

// The loop over model::generate on `provider`; failures name the model the back-end was asked.
boost::asio::awaitable<std::expected<Json, ProviderError>> run_tool_loop(ToolHandler& handler,
                                                                        std::shared_ptr<Provider> provider,
                                                                        const ToolLoopRequest& request);

}  // namespace zanvel::provider::model
