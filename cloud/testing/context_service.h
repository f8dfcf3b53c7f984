// A stand-in for the product's attested context service on plain loopback: it attests itself
// with its own signing key (key set at "/test/jwks"), unwraps the vault key sent to it, and keeps
// records, inbox items, chats, preferences, files and access tokens in memory. For tests and
// self-tests only. Safe to call from any thread; one lock guards the store.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "cloud/testing/test_pki.h"
#include "core/net/http_server.h"

namespace zanvel::cloud::testing {

// The image digest the test context service attests.
inline constexpr std::string_view kContextImageDigest =
    "sha256:c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0";

struct InboxItem {
  std::string id;
  std::string data;
};

struct TestContextStore {
  std::vector<InboxItem> inbox;
  std::optional<nlohmann::json> preferences;
  std::map<std::string, std::string> records;
  std::map<std::string, std::string> files;
  std::map<std::string, nlohmann::json> chats;
  std::map<std::string, bool> tokens;
  std::uint64_t counter = 0;
  std::optional<std::string> vault_key;

  // The next counter value; it saturates.
  std::uint64_t next_number();
  // Seals `value` under the vault key as a new item "inbox:<n>"; nothing on failure.
  void push_inbox(const nlohmann::json& value, std::string_view user_id);
  void ack_inbox(const std::vector<std::string>& ids);
};

struct TestContextService {
  std::string audience;  // "http://127.0.0.1:PORT"
  std::string user_id;
  PkeyHandle signing_key;
  std::string key_set;
  PkeyHandle wrapping_key;
  std::string wrapping_public_pem;
  std::string wrapping_public_der;
  std::mutex mutex;
  TestContextStore store;
};

// The service and the server that answers for it; dropping it stops the server.
struct RunningContextService {
  std::shared_ptr<TestContextService> service;
  std::unique_ptr<net::HttpServer> server;
  std::string base_url;  // "http://127.0.0.1:PORT"
};

// Binds 127.0.0.1 on a free port and serves `user_id`'s context; the failing step's text otherwise.
std::expected<RunningContextService, std::string> start_context_service(boost::asio::any_io_executor executor,
                                                                        std::string user_id);

}  // namespace zanvel::cloud::testing
