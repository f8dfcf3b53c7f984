// The change list of a sync run and its context/sync batches: sealed upserts of the records whose
// fingerprint changed, deletes of the ids no longer on the device, cut at 500 changes or an
// estimated 3,900,000 bytes. Runs inside the sync, which holds the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/cloud_context/cloud_context.h"
#include "core/cloud_context/records.h"

namespace zanvel::cloud_context::batch {

inline constexpr std::size_t kMaxBatchChanges = 500;
inline constexpr std::size_t kMaxBatchBytes = 3'900'000;

struct SyncChange {
  enum class Kind { Upsert, Delete };
  Kind kind = Kind::Upsert;
  std::string id;
  std::string data;  // the sealed text of an upsert
  std::string fingerprint;
  std::optional<std::int64_t> delete_after;
};

// Id bytes, sealed data bytes and 48.
std::size_t estimated_size(const SyncChange& change);

// Upserts of the changed items in item order, then deletes of the recorded ids not among them.
std::expected<std::vector<SyncChange>, CloudContextError> plan_changes(const std::map<std::string, std::string>& hashes,
                                                                       const std::vector<UploadItem>& items,
                                                                       std::string_view key, std::string_view account_id);

// The changes in list order, cut into batches; a change estimated above the byte bound goes alone.
std::vector<std::vector<SyncChange>> cut_batches(std::vector<SyncChange> changes);

// {"data":…,"deleteAfter":…,"id":…}, "deleteAfter" only when the change has one.
nlohmann::ordered_json upsert_json(const SyncChange& upsert);

// {"deletes":[…],"upserts":[upsert_json…]}.
std::string sync_body(const std::vector<SyncChange>& batch);

// POSTs one batch, then records its fingerprints in the state and saves it.
asio::awaitable<std::expected<void, CloudContextError>> upload_batch(CloudContext& store, std::vector<SyncChange> batch);

}  // namespace zanvel::cloud_context::batch
