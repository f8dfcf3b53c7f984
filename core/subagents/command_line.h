// The companion command lines that carry free text (a goal, a title, a follow-up, feedback) in
// the form where no text can pass for an option: options first, values joined as --name=value,
// then "--" and the positionals. Every other line is left as it is. Pure.
#pragma once

#include <string>
#include <vector>

namespace zanvel::subagents::desk {

// `args` follows "thread".
std::vector<std::string> guarded_thread_args(std::vector<std::string> args);

}  // namespace zanvel::subagents::desk
