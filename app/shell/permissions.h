// The page permission table: which window labels may use which shell facility operations, which
// of the core's commands and which events they may send. Only pages of the shell's own origin pass; every call of a page
// from any other origin is refused. Immutable after construction; safe to share between threads.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/error.h"

namespace zanvel::shell {

// Facility operation keys that the page-side API calls.
inline constexpr std::string_view kOpEventListen = "event:listen";
inline constexpr std::string_view kOpEventUnlisten = "event:unlisten";
inline constexpr std::string_view kOpEventEmit = "event:emit";
inline constexpr std::string_view kOpWindowStartDragging = "window:start_dragging";

// True when `text` matches `pattern`, where "*" matches any run of characters (the empty one
// too) and every other character matches itself, case counts.
bool glob_matches(std::string_view pattern, std::string_view text);

// True when one of `patterns` matches `text`.
bool glob_matches_any(const std::vector<std::string>& patterns, std::string_view text);

enum class CommandScope {
  Listed,  // only the commands named in the grant
  All,     // every command of the core
};

// The core commands open to the windows whose label matches `window_pattern`.
struct CommandGrant {
  std::string window_pattern;
  CommandScope scope = CommandScope::Listed;
  std::vector<std::string> commands;
};

// The events that the windows whose label matches `window_pattern` may emit.
struct EventGrant {
  std::string window_pattern;
  std::vector<std::string> events;
};

enum class PageOrigin {
  Local,  // served by the shell's own page scheme
  Other,  // anything else
};

struct PermissionTable {
  // Facility operation key -> the window label patterns allowed to call it.
  std::map<std::string, std::vector<std::string>, std::less<>> operations;
  // Checked in order; the first grant whose pattern matches the label decides.
  std::vector<CommandGrant> commands;
  // Checked in order like `commands`; a label that no grant names emits no event.
  std::vector<EventGrant> events;
};

class PagePermissions {
 public:
  explicit PagePermissions(PermissionTable table) : table_(std::move(table)) {}

  // Refusal: "<operation> not allowed for window '<label>'".
  std::expected<void, ShellError> check_operation(std::string_view operation, std::string_view label,
                                                  PageOrigin origin) const;

  // Refusal: "command <name> not allowed for window '<label>'".
  std::expected<void, ShellError> check_command(std::string_view command, std::string_view label,
                                                PageOrigin origin) const;

  // The "event:emit" operation, then the event's grant. Refusal: the operation's, or
  // "event <name> not allowed for window '<label>'".
  std::expected<void, ShellError> check_emit(std::string_view event, std::string_view label,
                                             PageOrigin origin) const;

 private:
  PermissionTable table_;
};

}  // namespace zanvel::shell
