// The privacy rules of the activity capture: what a sighting of the foreground window may keep,
// and the cleaning of page addresses and texts before anything is stored. Pure functions over
// patterns compiled once; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/records.h"

namespace zanvel::capture {

inline constexpr double kIdleLimitSeconds = 300;
inline constexpr std::size_t kTerminalTail = 4000;

// The seven texts a stored sighting holds, clipped to their limits.
struct Candidate {
  std::string app, title, url, domain, content, focused_role, focused_name;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct CleanUrl {
  std::string url;
  std::string host;

  friend bool operator==(const CleanUrl&, const CleanUrl&) = default;
};

// What a tick knows besides the port's records.
struct CaptureRules {
  std::vector<std::string> ignored;
  std::optional<std::string> title_filter;
  std::uint32_t own_pid = 0;
};

// ASCII-lower-cased `text` contains `word`.
bool lower_contains(std::string_view text, std::string_view word);

// Incognito, sign-in, password, checkout and payment words, case-insensitive, whole words.
bool is_sensitive_context(std::string_view text);

// The address without query, fragment, user info or secrets in its path, and its host; none
// for anything not http(s), sensitive, a payment host or an ignored site.
std::optional<CleanUrl> clean_url(std::string_view address, const std::vector<std::string>& ignored);

// "%XX" decoded, then read as UTF-8 with U+FFFD for invalid sequences.
std::string percent_decode_lossy(std::string_view text);

// The last 4000 characters.
std::string terminal_tail(std::string_view text);

// Without NUL characters, secrets redacted, then the first `limit` characters.
std::string clip_text(std::string_view text, std::size_t limit);

// The candidate of one sighting, or none when a rule forbids it.
std::optional<Candidate> candidate_of(const desktop::UserPresence& presence,
                                      const desktop::ForegroundSnapshot& snapshot, const CaptureRules& rules);

}  // namespace zanvel::capture
