// The routes of the test context service: attestation and key set without the store lock, the
// key and reset routes, then (once a vault key is loaded) sync, inbox, chats, preferences,
// files, tokens and the MCP endpoint. For tests and self-tests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/testing/context_service.h"

namespace zanvel::cloud::testing::selftest_routes {

struct TestReply {
  std::string status;  // "200 OK"
  std::string content_type = "application/json";
  std::string body;
};

TestReply route(TestContextService& service, std::string_view method, std::string_view target,
                std::string_view authorization, std::string_view body);

// An RS256 token for `nonce` in the shape the attestation check accepts.
std::string mint_attestation_token(const TestContextService& service, std::string_view nonce);

// The MCP call of an access token; the store lock is held.
TestReply handle_mcp(TestContextStore& store, std::string_view user_id, std::string_view authorization,
                     std::string_view body);

void apply_sync(TestContextStore& store, std::string_view body);
std::optional<std::string> task_text(const nlohmann::json& value);
std::optional<bool> token_write_flag(const nlohmann::json& value);
std::vector<std::string> string_items(const nlohmann::json& value);

}  // namespace zanvel::cloud::testing::selftest_routes
