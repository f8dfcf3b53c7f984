// A loopback imitation of the part of the GitHub REST API the GitHub tools use: the viewer,
// notifications, searches and pull request 42 of acme/app with its issue record, comments and
// checks. It accepts only the two fixture tokens and records every request (method, credential,
// body, target) before answering. Connections stay open from one request to the next, as the
// API's do. For the "github" self-test and the GitHub benchmark.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "core/net/http_server.h"

namespace zanvel::github::selftest_mock {

// Four and three lower-case letters: the saved token and gh's token.
inline constexpr std::string_view kSavedToken = "wxyz";
inline constexpr std::string_view kCliToken = "pqr";

struct RecordedRequest {
  std::string method;
  std::string authorization;  // trimmed; empty when none was sent
  std::optional<nlohmann::json> body;  // none when empty or not JSON
  std::string target;
};

struct RecordedList {
  std::mutex mutex;
  std::vector<RecordedRequest> requests;  // guarded by mutex
};

class MockGithubServer {
 public:
  MockGithubServer(std::unique_ptr<net::HttpServer> server, std::shared_ptr<RecordedList> recorded)
      : server_(std::move(server)), recorded_(std::move(recorded)) {}
  std::string base_url() const { return server_->base_url(); }
  RecordedList& recorded() { return *recorded_; }

 private:
  std::unique_ptr<net::HttpServer> server_;
  std::shared_ptr<RecordedList> recorded_;
};

std::expected<MockGithubServer, std::string> start(boost::asio::any_io_executor executor);

// The reply for one request: status and compact JSON body.
struct MockReply {
  unsigned status;
  nlohmann::ordered_json body;
};
MockReply reply_for(std::string_view method, std::string_view path, std::string_view query,
                    std::string_view authorization);

}  // namespace zanvel::github::selftest_mock
