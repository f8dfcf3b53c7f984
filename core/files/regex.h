// A compiled PCRE2 pattern (UTF, Unicode classes, JIT where available, a match limit) and the
// find and replace-all steps the model tools use. A compiled pattern is read-only and shared
// between threads; every call brings its own match data.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::files {

struct RegexMatch {
  std::size_t begin;
  std::size_t end;
};

class Regex {
 public:
  // None when the pattern does not compile.
  static std::optional<Regex> compile(std::string_view pattern);

  // The leftmost match at or after `start`, or none (also when the match limit is hit).
  std::optional<RegexMatch> find(std::string_view text, std::size_t start) const;

  // Every leftmost non-overlapping match replaced by `replacement`.
  std::string replace_all(std::string_view text, std::string_view replacement) const;

 private:
  struct Compiled;
  explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace zanvel::files
