// One request to the context service through the account's context connection, its failure as
// the cloud context's Account error. Safe from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_service.h"
#include "core/cloud_context/cloud_context_error.h"

namespace zanvel::cloud_context {

// The reply body of `method` on `route` (below "v1/"), with a 30 s time-out. The arguments are
// views that callers keep alive across the await: g++ 12 destroys a converted temporary argument
// of a coroutine twice, which views survive.
boost::asio::awaitable<std::expected<std::string, CloudContextError>> context_request(
    account::AccountService& account, std::string_view method, std::string_view route,
    std::optional<std::string_view> body);

}  // namespace zanvel::cloud_context
