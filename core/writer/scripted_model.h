// ScriptedWriterModel: the writer's model port in the self-tests. It reads each request's user
// text back into JSON, keeps it as the last request and answers through the handler the test set,
// at once and without the network. The canned handlers give the writer tests known replies.
// Safe from any thread; a handler runs under the reply slot's lock and must not touch the slot.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/writer/ports.h"

namespace zanvel::writer {

using ScriptedHandler = std::function<std::expected<nlohmann::json, WriterError>(const nlohmann::json& request)>;

class ScriptedWriterModel final : public WriterModel {
 public:
  std::string_view debug_name() const override { return "ScriptedWriterModel"; }
  boost::asio::awaitable<std::expected<nlohmann::json, WriterError>> generate(WriterModelRequest request) override;

  void set_reply(ScriptedHandler handler);
  std::optional<nlohmann::json> last_request();

 private:
  std::mutex reply_mutex_;
  ScriptedHandler handler_;
  std::mutex request_mutex_;
  std::optional<nlohmann::json> last_request_;
};

namespace scripted {

// The number of answered questions in a request: the size of its "clarifications" array.
std::size_t clarification_count(const nlohmann::json& request);

ScriptedHandler plain_replace();  // "Yes, 12 works!"
ScriptedHandler short_replace();  // "On my way!"
// Runs `hook`, then replaces with "Replaced while away".
ScriptedHandler replace_after_hook(std::function<void()> hook);
// "11:00 or 2:30?", then "2:30 works for me!".
ScriptedHandler one_question();
// "Formal or casual?", "Include {person}?", then "Hey! 2:30 works, let's loop in {person}.".
ScriptedHandler two_questions(std::string person);
// Always "Shorter or warmer?".
ScriptedHandler always_asks();

}  // namespace scripted

}  // namespace zanvel::writer
