#include <mutex>

#include "cloud/testing/cloud_context_selftest.h"
#include "core/account/gateway_request.h"
#include "core/cloud_context/records.h"
#include "core/json/reader.h"
#include "core/json/writer.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::selftest {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kChatId = "11111111-2222-3333-4444-555555555555";

std::unexpected<std::string> check_failed(std::string text) { return std::unexpected(std::move(text)); }

boost::asio::awaitable<std::expected<std::string, std::string>> context_call(ContextTestRun& run, std::string method,
                                                                             std::string route,
                                                                             std::optional<std::string> body) {
  account::ServiceRequest request{std::move(route), std::move(method), std::move(body), std::chrono::seconds(10)};
  auto reply = co_await account::connect_context(*run.account, std::move(request));
  if (!reply) co_return check_failed(reply.error().message());
  co_return std::move(*reply);
}

// Built outside the coroutines: g++ 12 cannot place string literals of a braced initializer in a
// coroutine frame.
std::string chat_document() {
  return json::write_compact(Json{{"messages", Json::array()}, {"title", kLabel}, {"updated", 1}});
}

std::string task_body(const std::string& task) { return json::write_compact(Json{{"text", task}}); }

boost::asio::awaitable<Check> fresh_sync(ContextTestRun& run, std::string_view prefix) {
  run.context->state.reset();
  auto synced = co_await run.context->sync();
  if (!synced) co_return check_failed(std::string(prefix) + synced.error().message());
  co_return Check{};
}

bool lists_chat(const Json& reply) {
  if (!reply.is_object() || !reply.contains("chats") || !reply["chats"].is_array()) return false;
  for (const auto& chat : reply["chats"]) {
    if (chat.is_object() && chat.contains("id") && chat["id"] == kChatId) return true;
  }
  return false;
}

boost::asio::awaitable<Check> check_chats(ContextTestRun& run) {
  std::string route = "context/chats/" + std::string(kChatId);
  auto put = co_await context_call(run, "PUT", std::move(route), chat_document());
  if (!put) co_return check_failed(put.error());
  if (auto synced = co_await fresh_sync(run, "fresh sync chat: "); !synced) co_return synced;
  auto listed = co_await context_call(run, "GET", "context/chats", std::nullopt);
  if (!listed) co_return check_failed(listed.error());
  auto parsed = json::parse_sorted(*listed);
  if (!parsed) co_return check_failed(parsed.error().to_string());
  if (!lists_chat(*parsed)) co_return check_failed("fresh sync deleted remote chat");
  co_return Check{};
}

boost::asio::awaitable<Check> check_preferences(ContextTestRun& run) {
  const FacePreferences staged{"glow", "sky", "calm", now_unix_seconds() + 60};
  auto put = co_await context_call(run, "PUT", "context/preferences", write_face_preferences(staged));
  if (!put) co_return check_failed(put.error());
  if (auto synced = co_await fresh_sync(run, "fresh sync prefs: "); !synced) co_return synced;
  if (read_face_preferences(run.context->preferences_path) != staged) co_return check_failed("remote face preferences did not apply locally");
  co_return Check{};
}

boost::asio::awaitable<Check> check_task(ContextTestRun& run) {
  auto recorder = std::make_shared<std::pair<std::mutex, std::string>>();
  run.context->set_task_handler([recorder](std::string_view text) {
    std::lock_guard lock(recorder->first);
    recorder->second.assign(text);
    return false;
  });
  const std::string task = "Open the " + std::string(kLabel) + " report";
  auto posted = co_await context_call(run, "POST", "context/task", task_body(task));
  if (!posted) co_return check_failed(posted.error());
  {
    std::lock_guard lock(run.service.service->mutex);
    run.service.service->store.vault_key.reset();
  }
  auto synced = co_await run.context->sync();
  if (!synced) co_return check_failed("409 rewrap + task sync: " + synced.error().message());
  std::lock_guard lock(recorder->first);
  if (recorder->second.find(task) == std::string::npos) co_return check_failed("remote task did not wait for consent approval");
  co_return Check{};
}

boost::asio::awaitable<Check> check_erase(ContextTestRun& run) {
  auto erased = co_await run.context->erase();
  if (!erased) co_return check_failed("erase: " + erased.error().message());
  std::error_code error;
  if (std::filesystem::exists(run.context->vault_path, error) || std::filesystem::exists(run.context->sync_path, error)) {
    co_return check_failed("erase left vault.key or cloud-sync.json behind");
  }
  co_return Check{};
}

}  // namespace

boost::asio::awaitable<Check> check_chats_preferences_task_erase(ContextTestRun& run) {
  if (auto chats = co_await check_chats(run); !chats) co_return chats;
  if (auto preferences = co_await check_preferences(run); !preferences) co_return preferences;
  if (auto task = co_await check_task(run); !task) co_return task;
  co_return co_await check_erase(run);
}

}  // namespace zanvel::cloud_context::selftest
