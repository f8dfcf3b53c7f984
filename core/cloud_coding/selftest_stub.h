// The stub cloud gateway of the "cloud-coding" self-test: one loopback HTTP/1.1 server that
// plays the account's token service ("/v1/token...") and the gateway's generate task
// ("/v1/generate"), records what each generate request carried, and answers "TRIGGER_429" with
// the spent-budget error. Its tasks run on the suite's runtime; the list is shared under a mutex.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "core/runtime/oneshot.h"

namespace zanvel::cloud_coding::selftest_stub {

struct RecordedRequest {
  std::optional<std::string> authorization;
  std::optional<std::string> model;
  std::optional<std::string> pot;
  std::optional<bool> stream;
};

struct RequestList {
  std::mutex mutex;
  std::vector<RecordedRequest> requests;
};

// One request as the stub reads it.
struct StubRequest {
  std::string target;
  std::optional<std::string> authorization;
  std::string body;  // lossy UTF-8
};

// The request in `buffer` once it is whole (head, then Content-Length bytes): none while more is
// needed. `ended`: the peer sent all it will; then a request without a head is none for good.
std::optional<StubRequest> parse_request(std::string_view buffer, bool ended);

// Status, content type and body of the answer to `request`; generate requests are recorded.
struct StubAnswer {
  unsigned status;
  std::string content_type;
  std::string body;
};
StubAnswer answer(const StubRequest& request, RequestList& list);

// The answer's bytes: head (status line, Content-Type, Content-Length, Connection) and body.
std::string write_answer(const StubAnswer& answer);

// The fixed model reply, compact.
std::string generate_reply();

class StubGateway {
 public:
  StubGateway(StubGateway&&) noexcept = default;
  StubGateway& operator=(StubGateway&&) noexcept = default;
  ~StubGateway();

  const boost::asio::ip::tcp::endpoint& address() const { return address_; }
  std::vector<RecordedRequest> recorded_requests() const;

 private:
  friend std::expected<StubGateway, boost::system::error_code> start(boost::asio::any_io_executor executor);
  StubGateway(runtime::OneshotSender<bool> stop, boost::asio::ip::tcp::endpoint address,
              std::shared_ptr<RequestList> requests);

  std::optional<runtime::OneshotSender<bool>> stop_;
  boost::asio::ip::tcp::endpoint address_;
  std::shared_ptr<RequestList> requests_;
};

// Binds 127.0.0.1:0 and spawns the accept loop.
std::expected<StubGateway, boost::system::error_code> start(boost::asio::any_io_executor executor);

}  // namespace zanvel::cloud_coding::selftest_stub
