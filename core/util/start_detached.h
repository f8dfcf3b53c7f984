// Starting a program that lives apart from this process: a session of its own, its streams on
// /dev/null, the user's launch environment with `overrides`, and a thread of its own that reaps
// it when it ends, so that it never stays a zombie. Safe to call from any thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace zanvel::util {

// `program` is a path, or a name looked up in PATH when it holds no slash. The errno of the step
// that failed.
std::expected<void, int> start_detached(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& overrides = {});

}  // namespace zanvel::util
