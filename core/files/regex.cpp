#include "core/files/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zanvel::files {
namespace {

// Enough for every pattern here on texts of several megabytes; stops catastrophic backtracking.
constexpr std::uint32_t kMatchLimit = 10'000'000;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct Regex::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

std::optional<Regex> Regex::compile(std::string_view pattern) {
  auto compiled = std::make_shared<Compiled>();
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error_code,
                                 &error_offset, nullptr);
  if (compiled->code == nullptr) return std::nullopt;
  // JIT is an optimisation only: the interpreter runs the pattern when it is unavailable.
  pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
  compiled->context = pcre2_match_context_create(nullptr);
  if (compiled->context == nullptr) return std::nullopt;
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  return Regex(std::move(compiled));
}

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
  if (!data || start > text.size()) return std::nullopt;
  const int result = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                 text.size(), start, 0, data.get(), compiled_->context);
  if (result < 0) return std::nullopt;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  return RegexMatch{offsets[0], offsets[1]};
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t search_from = 0;
  while (search_from <= text.size()) {
    const auto match = find(text, search_from);
    if (!match) break;
    out.append(text.substr(copied, match->begin - copied));
    out.append(replacement);
    copied = match->end;
    // An empty match would find itself again: step past one byte.
    search_from = match->end > match->begin ? match->end : match->end + 1;
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace zanvel::files
