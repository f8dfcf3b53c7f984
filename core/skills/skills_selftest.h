// The "skills" self-test: the catalogue's split into skills and connections, enabling skills
// into skills.json, and the enabled skills reaching the chat prompt but not the spoken one.
// Runs on the self-test runner's runtime; touches only its scratch home.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::skills {

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext context);

// The section as a one-element list, or no list entry when there is no section.
std::vector<std::string> section_list(std::optional<std::string> section);

}  // namespace zanvel::skills
