// The names of the front-end commands that pages may call, each with the way it runs: the wire
// format between pages and core. Constant data; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zanvel::commands {

// How a command runs: inside the handler call, or as a task on the shared runtime.
enum class Runs { Inline, Task };

struct CommandName {
  std::string_view name;
  Runs runs;
};

// Command names are 10 to 41 bytes long; nothing outside that range can match.
inline constexpr std::size_t kShortestCommandName = 10;
inline constexpr std::size_t kLongestCommandName = 41;

// Every command name, sorted bytewise.
std::span<const CommandName> command_names();

// The entry of exactly `name`, or none. Allocates nothing.
std::optional<CommandName> find_command_name(std::string_view name);

}  // namespace zanvel::commands
