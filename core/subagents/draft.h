// The attachment list of a hand-off: a screenshot saved beside the job file first, when asked
// for and available, then the named files. Runs on the hand-off's task.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/subagents/registry.h"

namespace zanvel::subagents::draft {

// Never fails: a screenshot that cannot be had is logged and left out.
boost::asio::awaitable<std::vector<std::string>> prepare_attachments(std::vector<std::string> files,
                                                                     Subagents& registry, std::string name,
                                                                     bool screenshot);

}  // namespace zanvel::subagents::draft
