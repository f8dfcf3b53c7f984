// One memory note: the record, its file format, the tolerant reader and the writer's text rules
// (redaction, titles). Pure functions over their arguments and the one file they read; safe from
// any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::memory {

struct MemoryEntry {
  std::string id = {};  // folder name, "/", file name with ".md"
  std::string kind = {};
  std::string title = {};
  std::string text = {};  // the body, trimmed; never empty for a loaded note
  std::vector<std::string> links = {};
  double updated = 0;  // seconds since 1970

  friend bool operator==(const MemoryEntry&, const MemoryEntry&) = default;
};

}  // namespace zanvel::memory

namespace zanvel::memory::store {

// One of "fact", "saved", "person", "lesson", "meeting", "project", "procedure", "preference",
// byte for byte.
bool is_known_kind(std::string_view kind);

// The note at `path` with the given id, or none when the file is unreadable, not UTF-8 or has no
// body. Front matter (kind, title, updated, links) is optional and read leniently.
std::optional<MemoryEntry> read_note(const std::filesystem::path& path, std::string_view id);

// The note file text; a links line only when there are links.
std::string render_note(std::string_view kind, std::string_view title, double updated, std::string_view body,
                        const std::vector<std::string>& links);

// `seconds` truncated toward zero; NaN gives 0 and values past the 64-bit range its end.
long long whole_seconds(double seconds);

// NUL characters removed, secrets redacted, trimmed.
std::string redact_text(std::string_view text);

// redact_text, white-space runs made one blank, cut to 80 characters.
std::string clean_title(std::string_view text);

// The text without NUL characters and with secrets redacted, cut to `max_chars` characters.
std::string redact_cut(std::string_view text, std::size_t max_chars);

// The pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace zanvel::memory::store
