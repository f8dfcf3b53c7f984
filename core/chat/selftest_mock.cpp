#include "core/chat/selftest_mock.h"

#include <array>
#include <limits>
#include <optional>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "core/runtime/task.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::chat::selftest_mock {

namespace asio = boost::asio;
using Json = nlohmann::json;
using asio::ip::tcp;

void Permit::give() {
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
  }
  notify_.notify_waiters();
}

asio::awaitable<void> Permit::wait() {
  for (;;) {
    auto wake = notify_.notified();
    {
      std::lock_guard lock(mutex_);
      if (permit_) {
        permit_ = false;
        co_return;
      }
    }
    co_await std::move(wake);
  }
}

void Flag::set() {
  std::lock_guard lock(mutex_);
  value_ = true;
}

bool Flag::get() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::uint64_t parse_content_length(std::string_view value) {
  std::string_view digits = util::trim_whitespace(value);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    length = length * 10 + digit;
  }
  return length;
}

std::optional<RequestHead> read_head(std::string_view received) {
  const auto end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  RequestHead head{end + 4, 0};
  const std::string text = util::utf8_lossy(received.substr(0, end));
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon != 14) continue;
    if (util::ascii_lower(line.substr(0, colon)) == "content-length") {
      head.content_length = parse_content_length(line.substr(colon + 1));
    }
  }
  return head;
}

Answer choose_answer(std::string_view body, MockChatShared& shared) {
  if (body.find(kHoldMarker) != std::string_view::npos) return Answer::HoldOpen;
  const bool streaming = body.find("\"stream\":true") != std::string_view::npos ||
                         body.find("\"stream\": true") != std::string_view::npos;
  if (!streaming) return Answer::Plain;
  if (shared.stream_requests.fetch_add(1) == 0) return Answer::ToolCalls;
  if (body.find(kUnavailableMarker) != std::string_view::npos) shared.saw_unavailable.set();
  if (body.find(kGuideMarker) != std::string_view::npos) shared.saw_guide.set();
  return Answer::FinalAnswer;
}

Json held_frame() { return {{"choices", Json::array({{{"delta", {{"content", "starting..."}}}}})}}; }

Json plain_reply() {
  return {{"choices", Json::array({{{"message", {{"content", "{\"memories\":[]}"}, {"role", "assistant"}}}}})}};
}

Json tool_calls() {
  const Json guide = {{"function", {{"arguments", "{\"topic\":\"chat\"}"}, {"name", "zanvel_guide"}}},
                      {"id", "call_1"},
                      {"index", 0},
                      {"type", "function"}};
  const Json open = {{"function", {{"arguments", "{}"}, {"name", "list_open"}}},
                     {"id", "call_2"},
                     {"index", 1},
                     {"type", "function"}};
  return {{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({guide, open})}}},
                                    {"finish_reason", "tool_calls"}}})}};
}

Json final_answer_1() { return {{"choices", Json::array({{{"delta", {{"content", "Seven times six is "}}}}})}}; }

Json final_answer_2() {
  return {{"choices", Json::array({{{"delta", {{"content", "42."}}}, {"finish_reason", "stop"}}})}};
}

std::string sse_response(const std::vector<Json>& values) {
  std::string body;
  for (const auto& value : values) body += fmt::format("data: {}\n\n", value.dump());
  body += "data: [DONE]\n\n";
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\nContent-Length: {}\r\n\r\n{}",
      body.size(), body);
}

std::string plain_response() {
  const std::string body = plain_reply().dump();
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: {}\r\n\r\n{}",
      body.size(), body);
}

namespace {

constexpr std::string_view kHeldHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

// The request body, or "" when the peer closed or failed before the request was complete.
asio::awaitable<std::string> read_body(tcp::socket& socket) {
  std::string received;
  std::optional<RequestHead> head;
  std::array<char, 4096> scratch;
  for (;;) {
    boost::system::error_code error;
    const std::size_t got =
        co_await socket.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, error));
    if (error || got == 0) co_return std::string();
    received.append(scratch.data(), got);
    if (!head) head = read_head(received);
    if (!head) continue;
    const std::uint64_t start = head->body_start;
    const std::uint64_t needed = head->content_length > std::numeric_limits<std::uint64_t>::max() - start
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : start + head->content_length;
    if (received.size() >= needed) co_return util::utf8_lossy(std::string_view(received).substr(start));
  }
}

asio::awaitable<void> write_ignoring_errors(tcp::socket& socket, std::string_view text) {
  boost::system::error_code ignored;
  co_await asio::async_write(socket, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace

asio::awaitable<void> handle_connection(tcp::socket& socket, MockChatShared& shared) {
  const std::string body = co_await read_body(socket);
  switch (choose_answer(body, shared)) {
    case Answer::HoldOpen: {
      const std::string frame = fmt::format("data: {}\n\n", held_frame().dump());
      co_await write_ignoring_errors(socket, kHeldHead);
      co_await write_ignoring_errors(socket, frame);
      shared.started.give();
      co_await shared.release.wait();
      co_return;
    }
    case Answer::Plain: {
      const std::string response = plain_response();
      co_await write_ignoring_errors(socket, response);
      co_return;
    }
    case Answer::ToolCalls: {
      const std::string response = sse_response(std::vector<Json>{tool_calls()});
      co_await write_ignoring_errors(socket, response);
      co_return;
    }
    case Answer::FinalAnswer: {
      const std::string response = sse_response(std::vector<Json>{final_answer_1(), final_answer_2()});
      co_await write_ignoring_errors(socket, response);
      co_return;
    }
  }
}

asio::awaitable<void> connection_task(tcp::socket socket, std::shared_ptr<MockChatShared> shared) {
  co_await handle_connection(socket, *shared);
}

asio::awaitable<void> serve(tcp::acceptor acceptor, std::shared_ptr<MockChatShared> shared) {
  const auto executor = co_await asio::this_coro::executor;
  for (;;) {
    boost::system::error_code error;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    runtime::spawn(executor, connection_task(std::move(socket), shared));
  }
}

}  // namespace zanvel::chat::selftest_mock
