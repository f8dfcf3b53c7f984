#include "core/provider/openai/tool_markup.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::provider::openai_content {
namespace {

constexpr std::string_view kToolCallOpen = "<tool_call";
constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";
constexpr std::uint32_t kMatchLimit = 10'000'000;

// One compiled pattern with capture groups; read-only once built.
class Pattern {
 public:
  struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::string_view> groups;
  };

  explicit Pattern(std::string_view source, std::uint32_t extra_options = 0) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | extra_options,
                          &error_code, &error_offset, nullptr);
    if (code_ == nullptr) return;
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    context_ = pcre2_match_context_create(nullptr);
    if (context_ != nullptr) pcre2_set_match_limit(context_, kMatchLimit);
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
  }

  // The leftmost match at or after `start`; unset groups are empty views.
  std::optional<Match> find(std::string_view text, std::size_t start) const {
    if (code_ == nullptr || start > text.size()) return std::nullopt;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return std::nullopt;
    const int count = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                  start, 0, data.get(), context_);
    if (count < 0) return std::nullopt;
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    Match match{offsets[0], offsets[1], {}};
    for (int group = 1; group < static_cast<int>(pcre2_get_ovector_count(data.get())); ++group) {
      const PCRE2_SIZE begin = offsets[2 * group];
      const PCRE2_SIZE end = offsets[2 * group + 1];
      match.groups.push_back(begin == PCRE2_UNSET ? std::string_view{}
                                                  : text.substr(begin, end - begin));
    }
    return match;
  }

  // Every leftmost non-overlapping match, left to right.
  std::vector<Match> find_all(std::string_view text) const {
    std::vector<Match> matches;
    std::size_t from = 0;
    while (auto match = find(text, from)) {
      from = match->end > match->begin ? match->end : match->end + 1;
      matches.push_back(std::move(*match));
      if (from > text.size()) break;
    }
    return matches;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

const Pattern& tool_call_block() {
  static const Pattern pattern(R"((?s)<tool_call>(.*?)(?:</tool_call>|$))", PCRE2_DOLLAR_ENDONLY);
  return pattern;
}

const Pattern& function_tag() {
  static const Pattern pattern(R"(<function=([^>\s]+)>)");
  return pattern;
}

const Pattern& parameter_tag() {
  static const Pattern pattern(R"((?s)<parameter=([^>\s]+)>\s*(.*?)\s*</parameter>)");
  return pattern;
}

const Pattern& markdown_link_citation() {
  static const Pattern pattern(R"(\s*\(\[[^\]]*\]\([^)]*\)\))");
  return pattern;
}

// Length of the longest tail of `text`, at most `limit` bytes, that begins `tag`.
std::size_t tag_prefix_tail(std::string_view text, std::string_view tag, std::size_t limit) {
  for (std::size_t length = std::min(limit, text.size()); length > 0; --length) {
    if (tag.starts_with(text.substr(text.size() - length))) return length;
  }
  return 0;
}

enum class Step { Again, Done };

Step split_thinking(ContentSplitter& splitter) {
  const std::size_t close = splitter.pending.find(kThinkClose);
  if (close == std::string::npos) {
    const std::size_t keep = tag_prefix_tail(splitter.pending, kThinkClose, kThinkClose.size() - 1);
    splitter.pending.erase(0, splitter.pending.size() - keep);
    return Step::Done;
  }
  splitter.pending.erase(0, close + kThinkClose.size());
  splitter.mode = SplitterMode::Normal;
  return Step::Again;
}

Step split_normal(ContentSplitter& splitter, std::string& out) {
  std::string& pending = splitter.pending;
  const std::size_t tool = pending.find(kToolCallOpen);
  const std::size_t think = pending.find(kThinkOpen);
  if (think != std::string::npos && (tool == std::string::npos || think < tool)) {
    out.append(pending, 0, think);
    pending.erase(0, think + kThinkOpen.size());
    splitter.mode = SplitterMode::Thinking;
    return Step::Again;
  }
  if (tool != std::string::npos) {
    out.append(pending, 0, tool);
    splitter.captured = std::string(kToolCallOpen) + pending.substr(tool + kToolCallOpen.size());
    pending.clear();
    splitter.mode = SplitterMode::Capturing;
    return Step::Done;
  }
  const std::size_t hold =
      std::max(tag_prefix_tail(pending, kToolCallOpen, kToolCallOpen.size() - 1),
               tag_prefix_tail(pending, kThinkOpen, kThinkOpen.size() - 1));
  out.append(pending, 0, pending.size() - hold);
  pending.erase(0, pending.size() - hold);
  return Step::Done;
}

// {"name", "args"} of a block body in the JSON form, or none.
std::optional<std::pair<nlohmann::json, nlohmann::json>> json_form_call(std::string_view body) {
  auto parsed = json::parse_sorted(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto name = parsed->find("name");
  if (name == parsed->end() || !name->is_string()) return std::nullopt;
  const auto arguments = parsed->find("arguments");
  nlohmann::json args = nlohmann::json::object();
  if (arguments != parsed->end() && arguments->is_object()) args = *arguments;
  return std::pair{*name, std::move(args)};
}

std::optional<std::pair<nlohmann::json, nlohmann::json>> tag_form_call(std::string_view body) {
  const auto function = function_tag().find(body, 0);
  if (!function) return std::nullopt;
  nlohmann::json args = nlohmann::json::object();
  for (const auto& parameter : parameter_tag().find_all(body)) {
    const std::string key(parameter.groups[0]);
    auto value = json::parse_sorted(parameter.groups[1]);
    args[key] = value ? std::move(*value) : nlohmann::json(std::string(parameter.groups[1]));
  }
  return std::pair{nlohmann::json(std::string(function->groups[0])), std::move(args)};
}

}  // namespace

std::string split_content(ContentSplitter& splitter, std::string_view piece) {
  splitter.pending.append(piece);
  std::string out;
  for (;;) {
    Step step = Step::Done;
    switch (splitter.mode) {
      case SplitterMode::Capturing:
        splitter.captured.append(splitter.pending);
        splitter.pending.clear();
        return out;
      case SplitterMode::Thinking:
        step = split_thinking(splitter);
        break;
      case SplitterMode::Normal:
        step = split_normal(splitter, out);
        break;
    }
    if (step == Step::Done) return out;
  }
}

std::string held_back_text(const ContentSplitter& splitter) {
  return splitter.mode == SplitterMode::Normal ? splitter.pending : std::string();
}

std::vector<nlohmann::json> parse_markup_calls(std::string_view text) {
  std::vector<nlohmann::json> parts;
  std::size_t block_number = 0;
  for (const auto& block : tool_call_block().find_all(text)) {
    const std::string_view body = util::trim_whitespace(block.groups[0]);
    auto call = json_form_call(body);
    if (!call) call = tag_form_call(body);
    if (call) {
      parts.push_back({{"functionCall",
                        {{"id", "call_" + std::to_string(block_number)},
                         {"name", std::move(call->first)},
                         {"args", std::move(call->second)}}}});
    }
    ++block_number;
  }
  return parts;
}

std::string remove_link_citations(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (const auto& match : markdown_link_citation().find_all(text)) {
    out.append(text.substr(copied, match.begin - copied));
    copied = match.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace zanvel::provider::openai_content
