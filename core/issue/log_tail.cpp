#include "core/issue/log_tail.h"

#include <fstream>
#include <optional>
#include <vector>

#include "core/files/redact.h"
#include "core/files/regex.h"
#include "core/files/unicode_text.h"
#include "core/util/utf8.h"

namespace zanvel::issue {
namespace {

constexpr std::string_view kMark = "[REDACTED]";

struct LogPatterns {
  std::optional<files::Regex> bearer;
  std::optional<files::Regex> pair_value;
  std::optional<files::Regex> quoted_value;
  std::optional<files::Regex> email;
};

const LogPatterns& patterns() {
  static const LogPatterns compiled{
      files::Regex::compile(R"re(Bearer\s+[A-Za-z0-9._~+/=-]+)re"),
      // key=..., token: ..., client_secret=..., refresh_token=..., x-goog-api-key: ..., and an
      // authorization code=... (query strings, headers, log lines)
      files::Regex::compile(R"re((?i)(?<![A-Za-z0-9])(?:(?:[a-z0-9_-]*(?:key|token|secret)|password|passwd)\s*[=:]|code=)\s*\K(?!\[REDACTED\])[^\s&"',;<>]+)re"),
      // the same names as JSON members
      files::Regex::compile(R"re((?i)"(?:[a-z0-9_-]*(?:key|token|secret)|code|password|passwd)"\s*:\s*"\K(?!\[REDACTED\])[^"]+)re"),
      files::Regex::compile(R"re([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})re"),
  };
  return compiled;
}

std::string replaced(const std::optional<files::Regex>& pattern, const std::string& text, std::string_view with) {
  return pattern ? pattern->replace_all(text, with) : text;
}

std::string read_window(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
  const std::size_t take = std::min(size, kLogWindowBytes);
  in.seekg(static_cast<std::streamoff>(size - take));
  std::string window(take, '\0');
  in.read(window.data(), static_cast<std::streamsize>(take));
  window.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return window;
}

}  // namespace

std::string redact_log(std::string_view text) {
  const auto& rules = patterns();
  std::string out = replaced(rules.bearer, std::string(text), "Bearer [REDACTED]");
  out = files::redact_secrets(out);
  out = replaced(rules.quoted_value, out, kMark);
  out = replaced(rules.pair_value, out, kMark);
  return replaced(rules.email, out, kMark);
}

std::string cut_tail(std::string_view window) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= window.size()) {
    const auto end = window.find('\n', start);
    std::string_view line = window.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!lines.empty() && lines.back().empty() && window.ends_with('\n')) lines.pop_back();
  const std::size_t first = lines.size() > kTailLines ? lines.size() - kTailLines : 0;
  std::string joined;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) joined += '\n';
    joined += lines[i];
  }
  return std::string(files::last_chars(joined, kTailChars));
}

std::string log_tail(const std::filesystem::path& log) {
  const std::string window = read_window(log);
  if (window.empty()) return {};
  return cut_tail(redact_log(util::utf8_lossy(window)));
}

}  // namespace zanvel::issue
