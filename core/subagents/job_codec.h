// The bytes of subagents.json: one compact JSON array of job objects, and the strict reader that
// takes the object form or the positional array form back. Pure; safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/subagents/job.h"

namespace zanvel::subagents::jobs {

// Every job with all fifteen members in file order; "[]" for none. Fails only on text that is
// not UTF-8.
std::expected<std::string, std::string> to_json(const std::vector<Job>& jobs);

// The whole list, or the first error: there is no partial list.
std::expected<std::vector<Job>, std::string> from_json(std::string_view bytes);

}  // namespace zanvel::subagents::jobs
