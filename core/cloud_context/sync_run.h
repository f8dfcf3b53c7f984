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
#include <nlohmann/json.hpp>

#include "core/cloud_context/cloud_context.h"

namespace zanvel::cloud_context::ops {

// "meta", "core", then one "note:<32 hex>" record a memory note, in the memory's order.
std::vector<std::pair<std::string, nlohmann::json>> collect_records(memory::MemoryStore& memory);

asio::awaitable<std::expected<void, CloudContextError>> run_sync(std::string account_id, CloudContext& store,
                                                                 std::string vault_key);

}  // namespace zanvel::cloud_context::ops
