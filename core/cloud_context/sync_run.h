// One sync run: key registration and id seeding for a fresh state, the checkpoint, the inbox,
// the face preferences, the changed records in batches, new files, and the time of the completed
// run. Holds the store from its first step to its last and has one request in flight at a time.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"
#include "core/cloud_context/records.h"

namespace zanvel::cloud_context::ops {

// The items of "meta", "core", then one "note:<32 hex>" record a memory note, in the memory's
// order; notes unchanged since the store's last run keep their plaintext and fingerprint.
std::vector<UploadItem> collect_records(CloudContext& store);

asio::awaitable<std::expected<void, CloudContextError>> run_sync(std::string account_id, CloudContext& store,
                                                                 std::string vault_key);

}  // namespace zanvel::cloud_context::ops
