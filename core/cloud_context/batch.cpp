#include "core/cloud_context/batch.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/cloud_context/context_request.h"
#include "core/json/writer.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::batch {

namespace {

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

void record_batch(SyncState& state, const std::vector<SyncChange>& batch) {
  for (const auto& change : batch) {
    if (change.kind == SyncChange::Kind::Upsert) {
      state.hashes[change.id] = change.fingerprint;
    } else {
      state.hashes.erase(change.id);
    }
  }
}

}  // namespace

std::size_t estimated_size(const SyncChange& change) { return saturating_add(change.id.size() + 48, change.data.size()); }

std::expected<std::vector<SyncChange>, CloudContextError> plan_changes(const std::map<std::string, std::string>& hashes,
                                                                       const std::vector<UploadItem>& items,
                                                                       std::string_view key, std::string_view account_id) {
  // The items in id order walk beside the recorded fingerprints: one sort instead of a search
  // of the map for every item and of the items for every recorded id.
  std::vector<std::size_t> by_id(items.size());
  std::iota(by_id.begin(), by_id.end(), std::size_t{0});
  std::ranges::sort(by_id, {}, [&items](std::size_t at) -> std::string_view { return items[at].id; });
  std::vector<bool> unchanged(items.size(), false);
  std::vector<const std::string*> gone;
  auto recorded = hashes.begin();
  bool recorded_present = false;
  const auto pass_recorded = [&] {
    if (!recorded_present) gone.push_back(&recorded->first);
    recorded_present = false;
    ++recorded;
  };
  for (const std::size_t at : by_id) {
    const std::string& id = items[at].id;
    while (recorded != hashes.end() && recorded->first < id) pass_recorded();
    if (recorded == hashes.end() || recorded->first != id) continue;
    recorded_present = true;
    unchanged[at] = recorded->second == items[at].fingerprint;
  }
  while (recorded != hashes.end()) pass_recorded();

  std::vector<SyncChange> changes;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (unchanged[at]) continue;
    const UploadItem& item = items[at];
    auto sealed = seal_record(key, item.plaintext, associated_text(account_id, item.id));
    if (!sealed) return std::unexpected(sealed.error());
    changes.push_back({SyncChange::Kind::Upsert, item.id, std::move(*sealed), item.fingerprint, item.delete_after});
  }
  for (const std::string* id : gone) changes.push_back({SyncChange::Kind::Delete, *id, {}, {}});
  return changes;
}

std::vector<std::vector<SyncChange>> cut_batches(std::vector<SyncChange> changes) {
  std::vector<std::vector<SyncChange>> batches;
  std::vector<SyncChange> current;
  std::size_t size = 0;
  for (auto& change : changes) {
    const std::size_t change_size = estimated_size(change);
    const bool fits = current.size() < kMaxBatchChanges && saturating_add(size, change_size) <= kMaxBatchBytes;
    if (!current.empty() && !fits) {
      batches.push_back(std::move(current));
      current.clear();
      size = 0;
    }
    size = saturating_add(size, change_size);
    current.push_back(std::move(change));
  }
  if (!current.empty()) batches.push_back(std::move(current));
  return batches;
}

nlohmann::ordered_json upsert_json(const SyncChange& upsert) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["data"] = upsert.data;
  if (upsert.delete_after) object["deleteAfter"] = *upsert.delete_after;
  object["id"] = upsert.id;
  return object;
}

std::string sync_body(const std::vector<SyncChange>& batch) {
  nlohmann::ordered_json deletes = nlohmann::ordered_json::array();
  nlohmann::ordered_json upserts = nlohmann::ordered_json::array();
  for (const auto& change : batch) {
    if (change.kind == SyncChange::Kind::Delete) {
      deletes.push_back(change.id);
    } else {
      upserts.push_back(upsert_json(change));
    }
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["deletes"] = std::move(deletes);
  body["upserts"] = std::move(upserts);
  return json::write_compact(body);
}

asio::awaitable<std::expected<void, CloudContextError>> upload_batch(CloudContext& store, std::vector<SyncChange> batch) {
  const std::string body = sync_body(batch);
  auto sent = co_await context_request(*store.account, "POST", "context/sync", body);
  if (!sent) co_return std::unexpected(sent.error());
  if (store.state) record_batch(*store.state, batch);
  co_return save_sync_state(store);
}

}  // namespace zanvel::cloud_context::batch
