// The "cloud-context" self-test: the real cloud context client against the test context service
// on loopback, in the harness's scratch home, with the test acting also as an outside agent that
// reaches the same context with access tokens. Runs on the harness's runtime.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "cloud/testing/context_service.h"
#include "core/cloud/sealed_client.h"
#include "core/cloud_context/cloud_context.h"
#include "core/selftest/context.h"

namespace zanvel::cloud_context::selftest {

inline constexpr std::string_view kUserId = "selftestuid";
inline constexpr std::string_view kLabel = "cloudcheck42";

using Check = std::expected<void, std::string>;

struct ContextTestRun {
  std::filesystem::path home;
  std::string base;          // "http://127.0.0.1:PORT"
  boost::urls::url base_url;  // base + "/"
  cloud::testing::RunningContextService service;
  std::shared_ptr<cloud::SealedClient> sealed;
  std::shared_ptr<account::AccountService> account;
  std::shared_ptr<memory::MemoryStore> memory;
  std::unique_ptr<CloudContext> context;
  std::string read_token;
  std::string write_token;
  std::string remote_note;
};

boost::asio::awaitable<bool> run_selftest(zanvel::selftest::SelftestContext context);

boost::asio::awaitable<Check> run(std::filesystem::path home);

// The agent's tools/call over "/mcp" with the token; the reply body on 200.
boost::asio::awaitable<std::expected<std::string, std::string>> call_mcp_tool(const ContextTestRun& run,
                                                                              std::string_view token,
                                                                              std::string_view tool,
                                                                              nlohmann::json arguments);

// "<code> <reason>", as "401 Unauthorized".
std::string status_text(long status);

boost::asio::awaitable<Check> check_memory_over_mcp(ContextTestRun& run);
boost::asio::awaitable<Check> check_files(ContextTestRun& run);
boost::asio::awaitable<Check> check_chats_preferences_task_erase(ContextTestRun& run);

}  // namespace zanvel::cloud_context::selftest
