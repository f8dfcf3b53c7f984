// Reading a whole file for the file tools: the size limit, the text test (no NUL byte near the
// start, valid UTF-8) and the split into lines. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::files {

inline constexpr std::size_t kMaxReadBytes = 5'000'000;
inline constexpr std::size_t kTextTestBytes = 8000;

enum class LoadFailure {
  Unreadable,  // metadata or read failed; `message` holds the system's text
  TooLarge,
  NotText,
};

struct LoadError {
  LoadFailure failure;
  std::string message;
};

// The file's bytes (links followed) when it is a text file of at most kMaxReadBytes. `buffer` is
// reused between calls by callers that read many files.
std::expected<void, LoadError> load_text_file(const std::string& path, std::string& buffer);

// True when the first kTextTestBytes hold no NUL and the whole content is valid UTF-8.
bool looks_like_text(std::string_view content);

// The pieces between line feeds; a carriage return stays in its line and a final line feed
// gives one more, empty, line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace zanvel::files
