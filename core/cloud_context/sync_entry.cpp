#include "core/cloud_context/account_id.h"
#include "core/cloud_context/cloud_context.h"
#include "core/cloud_context/context_request.h"
#include "core/cloud_context/sync_run.h"
#include "core/json/reader.h"
#include "core/json/writer.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context {

using Result = std::expected<void, CloudContextError>;

asio::awaitable<Result> CloudContext::sync() {
  auto key = load_or_create_vault_key(*this);
  if (!key) co_return std::unexpected(key.error());
  auto token = co_await account->id_token();
  if (!token) co_return std::unexpected(CloudContextError::account(token.error()));
  auto account_id = account_id_from_token(*token);
  if (!account_id) co_return std::unexpected(account_id.error());
  if (state && state->uid != *account_id) state.reset();
  auto first = co_await ops::run_sync(*account_id, *this, *key);
  if (first || !is_service_status(first.error(), 409)) co_return first;
  if (state) state->digest.reset();
  co_return co_await ops::run_sync(*account_id, *this, *key);
}

asio::awaitable<Result> CloudContext::erase() {
  auto deleted = co_await context_request(*account, "DELETE", "context", std::nullopt);
  if (!deleted) co_return std::unexpected(deleted.error());
  if (auto removed = remove_if_present(vault_path); !removed) co_return removed;
  if (auto removed = remove_if_present(sync_path); !removed) co_return removed;
  state.reset();
  co_return Result{};
}

asio::awaitable<std::expected<std::string, CloudContextError>> CloudContext::create_token(std::string name, bool write) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["days"] = 365;
  body["name"] = std::move(name);
  body["tools"] = nlohmann::ordered_json::array();
  body["write"] = write;
  const std::string text = json::write_compact(body);
  auto reply = co_await context_request(*account, "POST", "context/tokens", text);
  if (!reply) co_return std::unexpected(reply.error());
  auto parsed = json::parse_ordered(*reply);
  if (!parsed) co_return std::unexpected(CloudContextError::serialization(parsed.error().to_string()));
  auto token = parsed->is_object() ? parsed->find("token") : parsed->end();
  if (token == parsed->end() || !token->is_string()) co_return std::unexpected(CloudContextError::open("missing token in reply"));
  co_return token->get<std::string>();
}

}  // namespace zanvel::cloud_context
