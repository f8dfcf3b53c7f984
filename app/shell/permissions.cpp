#include "app/shell/permissions.h"

#include <algorithm>

#include <fmt/format.h>

namespace zanvel::shell {

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: the latest "*" seen.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool glob_matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, text); });
}

namespace {

bool lists(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::expected<void, ShellError> PagePermissions::check_operation(std::string_view operation,
                                                                 std::string_view label,
                                                                 PageOrigin origin) const {
  auto refusal = [&] {
    return std::unexpected(ShellError{fmt::format("{} not allowed for window '{}'", operation, label)});
  };
  if (origin != PageOrigin::Local) {
    return refusal();
  }
  auto entry = table_.operations.find(operation);
  if (entry == table_.operations.end() || !glob_matches_any(entry->second, label)) {
    return refusal();
  }
  return {};
}

std::expected<void, ShellError> PagePermissions::check_command(std::string_view command,
                                                               std::string_view label,
                                                               PageOrigin origin) const {
  auto refusal = [&] {
    return std::unexpected(ShellError{fmt::format("command {} not allowed for window '{}'", command, label)});
  };
  if (origin != PageOrigin::Local) {
    return refusal();
  }
  for (const auto& grant : table_.commands) {
    if (!glob_matches(grant.window_pattern, label)) {
      continue;
    }
    if (grant.scope == CommandScope::All || lists(grant.commands, command)) {
      return {};
    }
    return refusal();
  }
  return refusal();
}

std::expected<void, ShellError> PagePermissions::check_emit(std::string_view event, std::string_view label,
                                                            PageOrigin origin) const {
  if (auto allowed = check_operation(kOpEventEmit, label, origin); !allowed) {
    return allowed;
  }
  auto grant = std::find_if(table_.events.begin(), table_.events.end(),
                            [&](const EventGrant& grant) { return glob_matches(grant.window_pattern, label); });
  if (grant == table_.events.end() || !lists(grant->events, event)) {
    return std::unexpected(ShellError{fmt::format("event {} not allowed for window '{}'", event, label)});
  }
  return {};
}

}  // namespace zanvel::shell
