#include "core/subagents/command_line.h"

#include <algorithm>
#include <set>

namespace zanvel::subagents::desk {
namespace {

const std::set<std::string>& value_options() {
  static const std::set<std::string> names = {"--title", "--provider", "--model", "--request", "--decision",
                                              "--feedback", "--answers", "--messages"};
  return names;
}

// The command word, then the options, then "--" and the first `positionals` words after the
// command word. Words that are neither stay among the positionals in their order.
std::vector<std::string> reorder(const std::vector<std::string>& args, std::size_t positionals) {
  std::vector<std::string> options;
  std::vector<std::string> plain;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i <= positionals) {
      plain.push_back(args[i]);
    } else if (value_options().contains(args[i]) && i + 1 < args.size()) {
      options.push_back(args[i] + "=" + args[i + 1]);
      ++i;
    } else if (args[i].starts_with("--")) {
      options.push_back(args[i]);
    } else {
      plain.push_back(args[i]);
    }
  }
  std::vector<std::string> out{args.front()};
  out.insert(out.end(), options.begin(), options.end());
  out.push_back("--");
  out.insert(out.end(), plain.begin(), plain.end());
  return out;
}

}  // namespace

std::vector<std::string> guarded_thread_args(std::vector<std::string> args) {
  if (args.empty()) return args;
  const std::string& command = args.front();
  if (command == "start" && args.size() >= 3) return reorder(args, 2);
  if (command == "send" && args.size() >= 3) return reorder(args, 2);
  if (command == "answer" && args.size() >= 2 && std::find(args.begin(), args.end(), "--feedback") != args.end()) {
    return reorder(args, 1);
  }
  return args;
}

}  // namespace zanvel::subagents::desk
