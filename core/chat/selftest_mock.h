// The chat self-test's mock model server: a minimal HTTP/1.1 server on loopback that speaks the
// OpenAI-compatible chat-completions wire, reads one request per connection, chooses its fixed
// answer from the request body alone, and shares a small state with the test (the tool results it
// saw, and a held-open stream the test cancels). Each connection is its own task on the runtime;
// the shared state is safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/notify.h"

namespace zanvel::chat::selftest_mock {

// A notify-one signal that keeps one permit: a give with nobody waiting completes the next wait
// at once; a second give adds nothing.
class Permit {
 public:
  void give();
  boost::asio::awaitable<void> wait();

 private:
  std::mutex mutex_;
  bool permit_ = false;  // guarded by mutex_
  runtime::Notify notify_;
};

// A flag that only goes from false to true.
class Flag {
 public:
  void set();
  bool get() const;

 private:
  mutable std::mutex mutex_;
  bool value_ = false;  // guarded by mutex_
};

// What the mock and the test share.
struct MockChatShared {
  Permit release;  // the test cancelled the held-open turn
  Permit started;  // the held-open stream wrote its first frame
  std::atomic<std::size_t> stream_requests{0};
  Flag saw_unavailable;  // a later streaming request carried the unavailable tool's answer
  Flag saw_guide;        // a later streaming request carried the guide's chat section
};

// The texts the body is searched for.
inline constexpr std::string_view kHoldMarker = "CANCEL_ME";
inline constexpr std::string_view kUnavailableMarker = "not available on this system yet";
// The opening words of the guide's "chat" section.
inline constexpr std::string_view kGuideMarker = "Double-tap";

// The Content-Length value: trimmed, one leading '+' allowed; anything else (or an overflow) is 0.
std::uint64_t parse_content_length(std::string_view value);

// Where the body starts once "\r\n\r\n" has arrived, and the length the head declares.
struct RequestHead {
  std::size_t body_start = 0;
  std::uint64_t content_length = 0;
};
std::optional<RequestHead> read_head(std::string_view received);

enum class Answer { HoldOpen, Plain, ToolCalls, FinalAnswer };

// The answer rule; counts a streaming request and sets the flags of a later one.
Answer choose_answer(std::string_view body, MockChatShared& shared);

// The fixed JSON values of the replies.
nlohmann::json held_frame();      // "starting..."
nlohmann::json plain_reply();     // {"memories":[]} as the message content
nlohmann::json tool_calls();      // zanvel_guide {"topic":"chat"} and list_open {}
nlohmann::json final_answer_1();  // "Seven times six is "
nlohmann::json final_answer_2();  // "42." and finish "stop"

// A finished event stream of `values` with its head.
std::string sse_response(const std::vector<nlohmann::json>& values);
// The plain JSON reply with its head.
std::string plain_response();

// Accepts connections until the acceptor fails; each is served by its own task.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<MockChatShared> shared);
boost::asio::awaitable<void> connection_task(boost::asio::ip::tcp::socket socket,
                                             std::shared_ptr<MockChatShared> shared);
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket& socket, MockChatShared& shared);

}  // namespace zanvel::chat::selftest_mock
