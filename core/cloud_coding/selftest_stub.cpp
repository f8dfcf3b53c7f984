#include "core/cloud_coding/selftest_stub.h"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/cloud_coding/wire.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/runtime/select.h"
#include "core/util/utf8.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding::selftest_stub {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Each line of the head with a colon, as (name, value), both trimmed.
template <class Visit>
void for_each_header(std::string_view head, Visit visit) {
  while (!head.empty()) {
    const auto end = head.find('\n');
    const std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) visit(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
}

std::optional<std::string> text_member(const Json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto found = body.find(name);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<bool> flag_member(const Json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto found = body.find(name);
  if (found == body.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::string error_body(std::string_view message) {
  Json error = Json::object();
  error["error"] = Json{{"message", message}};
  return json::write_compact(error);
}

std::string token_reply() {
  Json reply = Json::object();
  reply["expires_in"] = "3600";
  reply["id_token"] = "fake-agent-marker";
  reply["refresh_token"] = "fake-renewal";
  return json::write_compact(reply);
}

asio::awaitable<void> handle_connection(tcp::socket socket, std::shared_ptr<RequestList> list) {
  std::string buffer;
  std::optional<StubRequest> request;
  bool ended = false;
  while (!request && !ended) {
    std::array<char, 4096> chunk;
    auto [error, count] = co_await socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (error || count == 0) {
      ended = true;
    } else {
      buffer.append(chunk.data(), count);
    }
    request = parse_request(buffer, ended);
  }
  boost::system::error_code ignored;
  if (request) {
    const std::string bytes = write_answer(answer(*request, *list));
    co_await asio::async_write(socket, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  }
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, runtime::OneshotReceiver<bool> stop,
                                  std::shared_ptr<RequestList> list) {
  while (true) {
    auto accept = acceptor.async_accept(asio::make_strand(acceptor.get_executor()), asio::as_tuple(asio::use_awaitable));
    auto next = co_await runtime::select(stop.receive(), std::move(accept));
    if (next.index() == 0) break;
    auto [error, socket] = std::move(std::get<1>(next));
    if (error) break;
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, handle_connection(std::move(socket), list), asio::detached);
  }
}

}  // namespace

std::optional<StubRequest> parse_request(std::string_view buffer, bool ended) {
  const auto blank = buffer.find("\r\n\r\n");
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string head = util::utf8_lossy(buffer.substr(0, blank));
  std::uint64_t length = 0;
  std::optional<std::string> authorization;
  for_each_header(head, [&](std::string_view name, std::string_view value) {
    if (same_ascii(name, "Content-Length")) length = wire::content_length(value);
    if (same_ascii(name, "Authorization")) authorization = std::string(value);
  });
  const std::string_view rest = buffer.substr(blank + 4);
  if (rest.size() < length && !ended) return std::nullopt;
  // The target is the request line's second word.
  const std::string_view first = std::string_view(head).substr(0, head.find('\n'));
  const auto word_start = first.find_first_not_of(" \t\r");
  if (word_start == std::string_view::npos) return std::nullopt;
  const auto word_end = first.find_first_of(" \t\r", word_start);
  if (word_end == std::string_view::npos) return std::nullopt;
  const auto target_start = first.find_first_not_of(" \t\r", word_end);
  if (target_start == std::string_view::npos) return std::nullopt;
  const auto target_end = first.find_first_of(" \t\r", target_start);
  StubRequest request;
  request.target = std::string(first.substr(target_start, target_end - target_start));
  request.authorization = std::move(authorization);
  request.body = util::utf8_lossy(rest);
  return request;
}

std::string generate_reply() {
  Json content = Json::object();
  content["parts"] = Json::array({Json{{"text", "OK"}}});
  content["role"] = "model";
  Json candidate = Json::object();
  candidate["content"] = std::move(content);
  candidate["finishReason"] = "STOP";
  Json usage = Json::object();
  usage["candidatesTokenCount"] = 1;
  usage["promptTokenCount"] = 1;
  usage["totalTokenCount"] = 2;
  Json reply = Json::object();
  reply["candidates"] = Json::array({std::move(candidate)});
  reply["usageMetadata"] = std::move(usage);
  return json::write_compact(reply);
}

StubAnswer answer(const StubRequest& request, RequestList& list) {
  if (request.target.starts_with("/v1/token")) return {200, "application/json", token_reply()};
  if (request.target != "/v1/generate") return {404, "application/json", error_body("not found")};
  auto parsed = json::parse_sorted(request.body, {.duplicates = json::DuplicateKeys::KeepLast});
  const Json body = parsed ? std::move(*parsed) : Json();
  RecordedRequest record{request.authorization, text_member(body, "model"), text_member(body, "pot"),
                         flag_member(body, "stream")};
  const bool stream = record.stream == true;
  {
    std::lock_guard lock(list.mutex);
    list.requests.push_back(std::move(record));
  }
  if (request.body.find("TRIGGER_429") != std::string::npos) {
    return {429, "application/json", error_body("Coding budget reached")};
  }
  if (stream) return {200, "text/event-stream", "data: " + generate_reply() + "\n\n"};
  return {200, "application/json", generate_reply()};
}

std::string write_answer(const StubAnswer& answer) {
  const std::string_view reason = answer.status == 200 ? "OK" : answer.status == 429 ? "Too Many Requests" : "Error";
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                     answer.status, reason, answer.content_type, answer.body.size(), answer.body);
}

StubGateway::StubGateway(runtime::OneshotSender<bool> stop, tcp::endpoint address, std::shared_ptr<RequestList> requests)
    : stop_(std::move(stop)), address_(std::move(address)), requests_(std::move(requests)) {}

StubGateway::~StubGateway() {
  if (stop_) stop_->send(true);
}

std::vector<RecordedRequest> StubGateway::recorded_requests() const {
  std::lock_guard lock(requests_->mutex);
  return requests_->requests;
}

std::expected<StubGateway, boost::system::error_code> start(asio::any_io_executor executor) {
  tcp::acceptor acceptor(executor);
  const tcp::endpoint where(asio::ip::address_v4::loopback(), 0);
  boost::system::error_code error;
  acceptor.open(where.protocol(), error);
  if (!error) acceptor.bind(where, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error);
  tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return std::unexpected(error);
  auto list = std::make_shared<RequestList>();
  auto [stop, stopped] = runtime::oneshot<bool>();
  asio::co_spawn(executor, accept_loop(std::move(acceptor), std::move(stopped), list), asio::detached);
  return StubGateway(std::move(stop), bound, std::move(list));
}

}  // namespace zanvel::cloud_coding::selftest_stub
