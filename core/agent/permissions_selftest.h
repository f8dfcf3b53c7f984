// The "permissions" self-test: without a screenshot the last tool response tells the model so (a
// fresh look counts as an error, a click stays done), and a private file can be written
// owner-only in the home folder, restricted and removed again. Prints nothing.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest {

namespace permissions {

inline constexpr const char* kPrivateFileName = "permissions-account-check.json";

// {"id": id, "name": name, "response": {"status": "ok"}} (keys sort in that order).
nlohmann::json tool_response(char id, const std::string& name);

// The marking checks and the three file steps in `home`; true when all held.
bool run_checks(const std::filesystem::path& home);

}  // namespace permissions

boost::asio::awaitable<bool> permissions_test(SelftestContext context);

}  // namespace zanvel::selftest
