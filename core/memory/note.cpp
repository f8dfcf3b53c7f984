#include "core/memory/note.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/memory/read_text.h"
#include "core/memory/text.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::memory::store {
namespace {

constexpr std::array<std::string_view, 8> kKnownKinds = {"fact",    "saved",   "person",    "lesson",
                                                         "meeting", "project", "procedure", "preference"};
constexpr std::size_t kTitleChars = 80;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

std::string join_lines(const std::vector<std::string_view>& lines, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string_view strip_quotes(std::string_view value) {
  const auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  while (!value.empty() && is_quote(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_quote(value.back())) value.remove_suffix(1);
  return value;
}

struct FrontMatter {
  std::map<std::string, std::string> values;
  std::string raw_body;
};

FrontMatter split_front_matter(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.empty() || util::trim_whitespace(lines[0]) != "---") return {{}, std::string(text)};
  for (std::size_t close = 1; close < lines.size(); ++close) {
    if (util::trim_whitespace(lines[close]) != "---") continue;
    FrontMatter matter{{}, join_lines(lines, close + 1)};
    for (std::size_t i = 1; i < close; ++i) {
      const std::size_t colon = lines[i].find(':');
      if (colon == std::string_view::npos) continue;
      std::string key = files::to_lower(util::trim_whitespace(lines[i].substr(0, colon)));
      if (key.empty()) continue;
      matter.values[std::move(key)] = std::string(strip_quotes(util::trim_whitespace(lines[i].substr(colon + 1))));
    }
    return matter;
  }
  return {{}, std::string(text)};
}

std::optional<std::string> value_of(const FrontMatter& matter, const char* key) {
  const auto it = matter.values.find(key);
  if (it == matter.values.end()) return std::nullopt;
  return it->second;
}

std::string title_from_file_name(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  if (!util::is_valid_utf8(stem)) return {};
  std::string spaced = stem;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::string title;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = spaced.find(' ', start);
    if (start > 0) title += ' ';
    title += text::capitalize(std::string_view(spaced).substr(start, blank - start));
    if (blank == std::string::npos) return title;
    start = blank + 1;
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number: sign, digits with an optional fraction, optional exponent.
std::optional<double> parse_decimal(const std::string& value) {
  std::string_view rest = value;
  if (rest.starts_with('+') || rest.starts_with('-')) rest.remove_prefix(1);
  const std::size_t exponent = rest.find_first_of("eE");
  const std::string_view mantissa = rest.substr(0, exponent);
  const std::size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  const bool digits_ok = dot == std::string_view::npos
                             ? all_digits(whole)
                             : (all_digits(whole) || whole.empty()) && (all_digits(fraction) || fraction.empty()) &&
                                   !(whole.empty() && fraction.empty());
  if (!digits_ok) return std::nullopt;
  if (exponent != std::string_view::npos) {
    std::string_view power = rest.substr(exponent + 1);
    if (power.starts_with('+') || power.starts_with('-')) power.remove_prefix(1);
    if (!all_digits(power)) return std::nullopt;
  }
  return std::strtod(value.c_str(), nullptr);
}

// "%Y-%m-%d" as midnight UTC in seconds.
std::optional<double> parse_date(const std::string& value) {
  std::string_view text = value;
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const std::size_t first = text.find('-');
  const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  if (second == std::string_view::npos || text.find('-', second + 1) != std::string_view::npos) return std::nullopt;
  const auto year = text.substr(0, first);
  const auto month = text.substr(first + 1, second - first - 1);
  const auto day = text.substr(second + 1);
  if (!all_digits(year) || !all_digits(month) || !all_digits(day) || year.size() > 6 || month.size() > 2 ||
      day.size() > 2) {
    return std::nullopt;
  }
  const int y = std::stoi(std::string(year)) * (negative ? -1 : 1);
  const std::chrono::year_month_day date{std::chrono::year(y),
                                         std::chrono::month(static_cast<unsigned>(std::stoi(std::string(month)))),
                                         std::chrono::day(static_cast<unsigned>(std::stoi(std::string(day))))};
  if (!date.ok()) return std::nullopt;
  return static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count()) * 86400.0;
}

double modification_time(const std::filesystem::path& path) {
  std::error_code code;
  const auto time = std::filesystem::last_write_time(path, code);
  if (code) return 0;
  const auto since = std::chrono::duration<double>(std::chrono::file_clock::to_sys(time).time_since_epoch()).count();
  return since > 0 ? since : 0;
}

std::vector<std::string> split_links(std::string_view value) {
  std::vector<std::string> links;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    const auto piece = util::trim_whitespace(value.substr(start, comma - start));
    if (!piece.empty()) links.emplace_back(piece);
    if (comma == std::string_view::npos) return links;
    start = comma + 1;
  }
}

std::string remove_nul(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

}  // namespace

bool is_known_kind(std::string_view kind) {
  return std::find(kKnownKinds.begin(), kKnownKinds.end(), kind) != kKnownKinds.end();
}

std::optional<MemoryEntry> read_note(const std::filesystem::path& path, std::string_view id) {
  const auto content = read_text(path);
  if (!content || !*content || !util::is_valid_utf8(**content)) return std::nullopt;
  const FrontMatter matter = split_front_matter(**content);
  MemoryEntry entry;
  entry.text = std::string(util::trim_whitespace(matter.raw_body));
  if (entry.text.empty()) return std::nullopt;
  const std::string kind = files::to_lower(value_of(matter, "kind").value_or(""));
  entry.kind = is_known_kind(kind) ? kind : (id.starts_with("people/") ? "person" : "fact");
  const auto title = value_of(matter, "title");
  entry.title = title && !title->empty() ? *title : title_from_file_name(path);
  const auto updated = value_of(matter, "updated");
  std::optional<double> stated = updated ? parse_decimal(*updated) : std::nullopt;
  if (updated && !stated) stated = parse_date(*updated);
  entry.updated = stated ? *stated : modification_time(path);
  if (const auto links = value_of(matter, "links")) entry.links = split_links(*links);
  entry.id = std::string(id);
  return entry;
}

std::string render_note(std::string_view kind, std::string_view title, double updated, std::string_view body,
                        const std::vector<std::string>& links) {
  std::string one_line(title);
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  std::replace(one_line.begin(), one_line.end(), '"', '\'');
  std::string out = "---\nkind: " + std::string(kind) + "\ntitle: " + one_line +
                    "\nupdated: " + std::to_string(whole_seconds(updated));
  if (!links.empty()) {
    out += "\nlinks: ";
    for (std::size_t i = 0; i < links.size(); ++i) out += (i > 0 ? ", " : "") + links[i];
  }
  out += "\n---\n";
  out += body;
  return out;
}

long long whole_seconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  if (seconds >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  if (seconds <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  return static_cast<long long>(seconds);
}

std::string redact_text(std::string_view text) {
  return std::string(util::trim_whitespace(files::redact_secrets(remove_nul(text))));
}

std::string redact_cut(std::string_view text, std::size_t max_chars) {
  return std::string(files::first_chars(files::redact_secrets(remove_nul(text)), max_chars));
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const files::DecodedChar decoded = files::decode_char(text, pos);
    const bool blank = files::is_unicode_whitespace(decoded.code_point);
    if (blank && start != std::string_view::npos) {
      pieces.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = pos;
    }
    pos += decoded.length;
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

std::string clean_title(std::string_view text) {
  const std::string redacted = redact_text(text);
  std::string joined;
  for (const auto piece : split_whitespace(redacted)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return std::string(files::first_chars(joined, kTitleChars));
}

}  // namespace zanvel::memory::store
