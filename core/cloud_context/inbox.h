// The account's inbox: sealed calls that the service's tools queued for this device, carried out
// once per sync (a task to the task handler, a note into memory) and then acknowledged. Runs
// inside the sync, which holds the store.
#pragma once

#include <expected>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"

namespace zanvel::cloud_context::ops {

asio::awaitable<std::expected<void, CloudContextError>> take_inbox(std::string_view account_id, CloudContext& store,
                                                                   std::string_view vault_key);

}  // namespace zanvel::cloud_context::ops
