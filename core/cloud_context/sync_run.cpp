#include "core/cloud_context/sync_run.h"

#include <cmath>

#include "core/cloud_context/batch.h"
#include "core/cloud_context/context_files.h"
#include "core/cloud_context/face_sync.h"
#include "core/cloud_context/inbox.h"
#include "core/cloud_context/records.h"
#include "core/cloud_context/vault_registration.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::ops {

namespace {

using Result = std::expected<void, CloudContextError>;

nlohmann::json seconds(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// A fresh state is registered and seeded; one that lost its digest is registered again. Tells
// whether the state changed.
asio::awaitable<std::expected<bool, CloudContextError>> prepare_state(CloudContext& store, SyncState& state, bool fresh,
                                                                     std::string_view vault_key) {
  if (state.digest) co_return false;
  if (auto registered = co_await register_vault_key(store, state, vault_key); !registered) {
    co_return std::unexpected(registered.error());
  }
  if (!fresh) co_return true;
  if (auto seeded = co_await seed_remote_ids(store, state); !seeded) co_return std::unexpected(seeded.error());
  co_return true;
}

asio::awaitable<Result> upload_records(CloudContext& store, std::string_view account_id, std::string_view vault_key) {
  const auto items = collect_records(store);
  const std::map<std::string, std::string> none;
  auto changes = batch::plan_changes(store.state ? store.state->hashes : none, items, vault_key, account_id);
  if (!changes) co_return std::unexpected(changes.error());
  for (auto& one : batch::cut_batches(std::move(*changes))) {
    if (auto sent = co_await batch::upload_batch(store, std::move(one)); !sent) co_return sent;
  }
  co_return Result{};
}

}  // namespace

std::vector<UploadItem> collect_records(CloudContext& store) {
  std::vector<std::pair<std::string, nlohmann::json>> fixed;
  fixed.emplace_back("meta", nlohmann::json{{"sync", seconds(now_unix_seconds())}, {"weekStart", 2}});
  fixed.emplace_back("core", nlohmann::json{{"text", memory::store::read_core(*store.memory)}});
  std::vector<UploadItem> items = record_upserts(fixed);
  std::vector<UploadItem> notes = store.note_records.items(memory::store::list_items(*store.memory));
  items.insert(items.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  return items;
}

asio::awaitable<Result> run_sync(std::string account_id, CloudContext& store, std::string vault_key) {
  std::optional<SyncState> taken = std::exchange(store.state, std::nullopt);
  const bool fresh = !taken;
  SyncState state = fresh ? SyncState{.uid = account_id} : std::move(*taken);
  auto prepared = co_await prepare_state(store, state, fresh, vault_key);
  if (!prepared) co_return std::unexpected(prepared.error());
  store.state = std::move(state);
  // An unchanged state is on disk already, unless its last save failed.
  if (*prepared || store.saved_sync_text.empty()) {
    if (auto saved = save_sync_state(store); !saved) co_return saved;
  }
  if (auto inbox = co_await take_inbox(account_id, store, vault_key); !inbox) co_return inbox;
  if (auto preferences = co_await sync_face_preferences(store); !preferences) co_return preferences;
  if (auto records = co_await upload_records(store, account_id, vault_key); !records) co_return records;
  if (auto files = co_await upload_files(store); !files) co_return files;
  if (!store.state) co_return Result{};
  store.state->synced = now_unix_seconds();
  co_return save_sync_state(store);
}

}  // namespace zanvel::cloud_context::ops
