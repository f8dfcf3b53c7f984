#include "cloud/testing/cloud_context_selftest.h"

#include <iostream>

#include <boost/beast/http/status.hpp>
#include <boost/url/parse.hpp>

#include "core/account/gateway_request.h"
#include "core/account/open_account.h"
#include "core/account/sealed_config.h"
#include "core/cloud_context/context_files.h"
#include "core/json/writer.h"
#include "core/memory/query.h"
#include "core/memory/repo.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::selftest {

namespace {

using Json = nlohmann::json;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::expected<boost::urls::url, std::string> parse_url(const std::string& text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return fail(parsed.error().message());
  return boost::urls::url(*parsed);
}

// Built outside the coroutines: g++ 12 cannot place string literals of a braced initializer in a
// coroutine frame.
settings::OverrideMap test_overrides(const ContextTestRun& run) {
  const std::string identity = "test:" + std::string(kUserId) + ":selftest@example.test";
  return {{"contextURL", std::string(run.base_url.buffer())}, {"contextTestIdentity", identity}};
}

Json tool_call(std::string_view tool, Json arguments) {
  return Json{{"id", 1}, {"jsonrpc", "2.0"}, {"method", "tools/call"},
              {"params", Json{{"arguments", std::move(arguments)}, {"name", tool}}}};
}

http::Request agent_request(std::string method, std::string url, std::string_view token, std::string body) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"Authorization", "Bearer " + std::string(token)}};
  if (request.method == "POST") request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(body);
  request.timeout = std::chrono::seconds(10);
  request.allow_plain_http = http::AllowPlainHttp::Yes;
  return request;
}

Json text_arguments(std::string key, std::string value) { return Json{{key, std::move(value)}}; }

Json voice_arguments(const std::string& label, const std::string& voice_id) {
  return Json{{"text", "A " + label + " voice note about the trip."}, {"collection", "Voice notes"}, {"file", voice_id}};
}

std::expected<std::shared_ptr<account::AccountService>, std::string> open_test_account(
    ContextTestRun& run, boost::asio::any_io_executor executor, std::shared_ptr<settings::SettingsStore> settings) {
  auto endpoint = account::token_endpoint(executor);
  if (!endpoint) return fail(endpoint.error().message());
  account::AccountParts parts;
  parts.credentials_path = run.home / "account.json";
  parts.settings = std::move(settings);
  parts.token_endpoint = std::move(*endpoint);
  parts.attested_bases.emplace_back(run.base_url.buffer());
  parts.clock = std::make_shared<account::SystemClock>();
  parts.sealed = run.sealed;
  parts.test_mode = account::TestMode::On;
  return account::AccountService::open(std::move(parts));
}

boost::asio::awaitable<std::expected<std::unique_ptr<ContextTestRun>, std::string>> set_up(std::filesystem::path home) {
  auto executor = co_await boost::asio::this_coro::executor;
  auto run = std::make_unique<ContextTestRun>();
  run->home = std::move(home);
  auto started = cloud::testing::start_context_service(executor, std::string(kUserId));
  if (!started) co_return fail(started.error());
  run->service = std::move(*started);
  run->base = run->service.base_url;
  auto base_url = parse_url(run->base + "/");
  auto key_set = parse_url(run->base + "/test/jwks");
  if (!base_url) co_return fail(base_url.error());
  if (!key_set) co_return fail(key_set.error());
  run->base_url = *base_url;
  cloud::SealedService entry{run->base_url, std::nullopt, {std::string(cloud::testing::kContextImageDigest)}};
  std::vector<cloud::SealedService> services;
  services.push_back(std::move(entry));
  auto sealed = account::config::new_sealed_client(std::move(services), *key_set);
  if (!sealed) co_return fail(sealed.error().message());
  run->sealed = std::move(*sealed);
  auto settings = settings::SettingsStore::open(run->home, test_overrides(*run));
  if (!settings) co_return fail(settings.error().message());
  auto account = open_test_account(*run, executor, *settings);
  if (!account) co_return fail(account.error());
  run->account = std::move(*account);
  run->memory = memory::repo::open_memory_store(run->home);
  run->context = std::make_unique<CloudContext>(open_cloud_context(run->home, *settings, run->account, run->memory));
  co_return std::move(run);
}

boost::asio::awaitable<Check> sync_step(ContextTestRun& run, std::string_view prefix) {
  auto synced = co_await run.context->sync();
  if (!synced) co_return fail(std::string(prefix) + synced.error().message());
  co_return Check{};
}

}  // namespace

std::string status_text(long status) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  return std::to_string(status) + " " + std::string(reason);
}

boost::asio::awaitable<std::expected<std::string, std::string>> call_mcp_tool(const ContextTestRun& run,
                                                                              std::string_view token,
                                                                              std::string_view tool,
                                                                              nlohmann::json arguments) {
  http::Request request = agent_request("POST", std::string(run.base_url.buffer()) + "mcp", token,
                                         json::write_compact(tool_call(tool, std::move(arguments))));
  auto reply = co_await run.sealed->send(std::move(request));
  if (!reply) co_return fail(reply.error().message);
  if (reply->status == 200) co_return std::move(reply->body);
  co_return fail(std::string(tool) + " over /mcp failed (" + status_text(reply->status) + "): " + reply->body);
}

boost::asio::awaitable<Check> check_memory_over_mcp(ContextTestRun& run) {
  const std::string label(kLabel);
  memory::store::remember(*run.memory, "fact", "The " + label + " record reached the cloud.", std::nullopt, false);
  if (auto synced = co_await sync_step(run, "initial sync: "); !synced) co_return synced;
  auto read = co_await run.context->create_token("selftest read", false);
  if (!read) co_return fail(read.error().message());
  run.read_token = *read;
  auto recalled = co_await call_mcp_tool(run, run.read_token, "zanvel_recall", text_arguments("query", label));
  if (!recalled) co_return fail(recalled.error());
  if (recalled->find(label) == std::string::npos) co_return fail("zanvel_recall over /mcp did not return synced memory");
  run.remote_note = "Remote " + label + " note from an agent.";
  auto write = co_await run.context->create_token("selftest write", true);
  if (!write) co_return fail(write.error().message());
  run.write_token = *write;
  auto saved = co_await call_mcp_tool(run, run.write_token, "zanvel_remember", text_arguments("text", run.remote_note));
  if (!saved) co_return fail(saved.error());
  if (auto synced = co_await sync_step(run, "pull remember sync: "); !synced) co_return synced;
  for (const auto& item : memory::query::search_items(*run.memory, label, 20)) {
    if (item.text == run.remote_note) co_return Check{};
  }
  co_return fail("zanvel_remember note was not merged into local memory");
}

boost::asio::awaitable<Check> check_files(ContextTestRun& run) {
  const std::string label(kLabel);
  const std::string photo = label + " photo";
  auto photo_id = store_downloaded_file(run.memory->root(), photo, "jpg");
  if (!photo_id) co_return fail(photo_id.error().message());
  if (auto synced = co_await sync_step(run, "photo upload sync: "); !synced) co_return synced;
  account::ServiceRequest fetch{"context/files/" + *photo_id, "GET", std::nullopt, std::chrono::seconds(10)};
  auto fetched = co_await account::connect_context(*run.account, std::move(fetch));
  if (!fetched) co_return fail("fetch uploaded photo: " + fetched.error().message());
  if (*fetched != photo) co_return fail("uploaded photo bytes did not match");

  const std::string voice = label + " voice note";
  const std::string voice_id = "file:" + util::sha256_hex(voice);
  http::Request upload = agent_request("PUT", run.base + "/v1/context/files/" + voice_id, run.write_token, voice);
  auto uploaded = co_await run.sealed->send(std::move(upload));
  if (!uploaded) co_return fail(uploaded.error().message);
  if (uploaded->status != 200) co_return fail("agent file upload failed (" + status_text(uploaded->status) + ")");
  auto attached = co_await call_mcp_tool(run, run.write_token, "zanvel_remember", voice_arguments(label, voice_id));
  if (!attached) co_return fail(attached.error());
  if (auto synced = co_await sync_step(run, "voice download sync: "); !synced) co_return synced;
  auto local = find_local_file(run.memory->root(), voice_id);
  auto bytes = local ? util::read_whole_file(*local) : std::unexpected(util::IoError{});
  if (!bytes) co_return fail("agent-uploaded file did not land locally");
  if (*bytes != voice) co_return fail("downloaded voice file bytes mismatch");
  co_return Check{};
}

boost::asio::awaitable<Check> run(std::filesystem::path home) {
  auto prepared = co_await set_up(std::move(home));
  if (!prepared) co_return fail(prepared.error());
  ContextTestRun& test = **prepared;
  if (auto memory = co_await check_memory_over_mcp(test); !memory) co_return memory;
  if (auto files = co_await check_files(test); !files) co_return files;
  co_return co_await check_chats_preferences_task_erase(test);
}

boost::asio::awaitable<bool> run_selftest(zanvel::selftest::SelftestContext context) {
  auto outcome = co_await run(context.home);
  if (outcome) co_return true;
  std::cerr << "cloud-context selftest failed: " << outcome.error() << "\n";
  co_return false;
}

}  // namespace zanvel::cloud_context::selftest
