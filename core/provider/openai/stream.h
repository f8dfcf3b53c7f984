// The stream task of the OpenAI-compatible back-end: reads the chat-completions event stream and
// writes Gemini-shaped chunks into the request's event channel. Text and reasoning go out as
// each event arrives; tool calls are gathered and sent once the stream has ended. The translator
// belongs to one task; tasks of different requests share nothing but the HTTP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"
#include "core/provider/stream.h"
#include "core/provider/openai/tool_markup.h"

namespace zanvel::provider::backend_openai_stream {

struct ToolCallAccumulator {
  std::string id;
  std::string name;
  std::string arguments;
};

// {"functionCall": {"id", "name", "args"}} for a gathered call, or none when it has no name.
std::optional<Json> tool_call_part(std::int64_t index, const ToolCallAccumulator& call);

// What one line of the stream asks for.
struct LineStep {
  std::optional<Json> chunk;             // send now
  std::optional<ProviderError> failure;  // send, then end without final chunks
  bool done = false;                     // "[DONE]": stop reading

  static LineStep send(Json chunk) { return {std::move(chunk), std::nullopt, false}; }
  static LineStep fail(ProviderError error) { return {std::nullopt, std::move(error), false}; }
  static LineStep stop() { return {std::nullopt, std::nullopt, true}; }
};

// Turns the event lines of one reply into chunks.
class StreamTranslator {
 public:
  explicit StreamTranslator(std::string title) : title_(std::move(title)) {}

  LineStep on_line(std::string_view line);

  // The held-back text (with markup calls when no structured call came), then the gathered calls.
  std::vector<Json> final_chunks();

 private:
  LineStep on_event(const Json& event);

  std::string title_;
  openai_content::ContentSplitter splitter_;
  std::map<std::int64_t, ToolCallAccumulator> calls_;
};

// The task body; ends (dropping `events`) when the reply is done, has failed or the reader has
// gone. A body that ends without "[DONE]" fails with "{title} stream ended before completion.".
boost::asio::awaitable<void> run(ResolvedSettings settings, std::string model, GeminiRequest request,
                                 std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client,
                                 http::EventSender events);

}  // namespace zanvel::provider::backend_openai_stream
