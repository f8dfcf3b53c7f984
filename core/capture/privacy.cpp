#include "core/capture/privacy.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "core/files/redact.h"
#include "core/files/regex.h"
#include "core/files/unicode_text.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::capture {
namespace {

constexpr std::array<std::string_view, 14> kPasswordManagers = {
    "1password", "bitwarden", "keychain",       "lastpass", "dashlane",        "keepass",  "keepassxc",
    "protonpass", "proton pass", "com.apple.passwords", "enpass", "keeper password", "seahorse", "kwallet"};

constexpr std::array<std::string_view, 14> kBrowsers = {
    "chrome", "chromium", "safari",  "firefox",    "brave", "edge", "msedge",
    "opera",  "vivaldi",  "browser", "waterfox", "duckduckgo", "zen", "librewolf"};

constexpr std::array<std::string_view, 16> kMediaApps = {
    "vlc", "mpv", "zoom", "teams", "webex", "ms-teams", "us.zoom.xos", "com.apple.tv", "com.google.meet",
    "org.videolan.vlc", "com.apple.facetime", "com.microsoft.teams", "com.colliderli.iina",
    "com.microsoft.teams2", "com.cisco.webexmeetingsapp", "com.apple.quicktimeplayerx"};

constexpr std::array<std::string_view, 25> kTerminals = {
    "wt", "cmd", "warp", "pwsh", "foot", "kitty", "hyper", "tilix", "xterm", "urxvt", "ghostty", "wezterm",
    "konsole", "alacritty", "powershell", "org.alacritty", "co.zeit.hyper", "gnome-terminal",
    "windowsterminal", "com.apple.terminal", "dev.warp.warp-stable", "net.kovidgoyal.kitty",
    "com.mitchellh.ghostty", "com.googlecode.iterm2", "com.github.wez.wezterm"};

constexpr std::string_view kSensitivePattern =
    R"((?i)\b(?:incognito|inkognito|inprivate|private (?:browsing|window)|sign[\s_-]*in|log[\s_-]*in|)"
    R"(log[\s_-]*on|auth(?:enticate|entication)?|oauth2?|sso|passwords?|passcode|checkout|payments?|)"
    R"(wallet|online[\s_-]*banking)\b)";

constexpr std::string_view kPaymentHostPattern =
    R"((?i)(?:bank|creditunion|paypal|stripe|venmo|klarna|affirm|mastercard|visa\.|amex|americanexpress|)"
    R"(chase\.|fidelity|schwab|citi\.|capitalone|wellsfargo|discover\.|dnb\.|nordea|sparebank|wise\.|)"
    R"(revolut|adyen|cash\.app|applecash|squareup|zellepay|vipps|coinbase|robinhood|bnymellon|barclays|)"
    R"(sofi\.|santander|hsbc|monzo|lloyds|natwest|starling))";

constexpr std::size_t kAppLimit = 200, kTitleLimit = 500, kUrlLimit = 1500, kDomainLimit = 300,
                      kContentLimit = 12000, kRoleLimit = 60, kNameLimit = 200;
constexpr double kNoIdleLimit = -1;

const files::Regex& sensitive_regex() {
  static const files::Regex regex = *files::Regex::compile(kSensitivePattern);
  return regex;
}

const files::Regex& payment_host_regex() {
  static const files::Regex regex = *files::Regex::compile(kPaymentHostPattern);
  return regex;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return text.find(word) != text.npos; });
}

// Whether one of the words of `text` (its runs of ASCII letters and digits) is one of `words`:
// "google-chrome" and "org.mozilla.firefox" name browsers, "zenity" and "operator" do not.
template <std::size_t N>
bool has_word_of(std::string_view text, const std::array<std::string_view, N>& words) {
  const auto is_word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t start = 0; start < text.size();) {
    while (start < text.size() && !is_word_char(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && is_word_char(text[end])) ++end;
    if (end > start && std::find(words.begin(), words.end(), text.substr(start, end - start)) != words.end()) {
      return true;
    }
    start = end;
  }
  return false;
}

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

std::string_view trim_dots(std::string_view text) {
  while (text.starts_with('.')) text.remove_prefix(1);
  while (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

bool host_is_ignored(std::string_view host, const std::vector<std::string>& ignored) {
  return std::any_of(ignored.begin(), ignored.end(), [&](const std::string& entry) {
    const std::string site(trim_dots(util::ascii_lower(util::trim_whitespace(entry))));
    return !site.empty() && (host == site || host.ends_with("." + site));
  });
}

bool app_is_ignored(std::string_view app_id, std::string_view app_name, const std::vector<std::string>& ignored) {
  return std::any_of(ignored.begin(), ignored.end(), [&](const std::string& entry) {
    const std::string lower = util::ascii_lower(entry);
    return lower == util::ascii_lower(app_id) || lower == util::ascii_lower(app_name);
  });
}

bool idle_rule_discards(const desktop::UserPresence& presence, std::string_view app_id) {
  if (presence.idle.value_or(kNoIdleLimit) <= kIdleLimitSeconds) return false;
  return !(is_one_of(app_id, kMediaApps) && presence.media_active);
}

// The address and host a non-browser window keeps; none when its address must not be kept.
std::optional<CleanUrl> other_window_address(std::string_view address, const std::vector<std::string>& ignored) {
  if (address.empty()) return CleanUrl{};
  auto parsed = boost::urls::parse_uri(util::trim_whitespace(address));
  if (parsed && util::ascii_lower(parsed->scheme()) == "file") return CleanUrl{};
  return clean_url(address, ignored);
}

bool valid_port(std::string_view port) {
  if (port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return port.empty() || std::stoi(std::string(port)) <= 65535;
}

}  // namespace

bool lower_contains(std::string_view text, std::string_view word) {
  return util::ascii_lower(text).find(word) != std::string::npos;
}

bool is_sensitive_context(std::string_view text) { return sensitive_regex().find(text, 0).has_value(); }

std::string percent_decode_lossy(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return util::utf8_lossy(bytes);
}

std::optional<CleanUrl> clean_url(std::string_view address, const std::vector<std::string>& ignored) {
  const std::string_view trimmed = util::trim_whitespace(address);
  if (trimmed.empty()) return std::nullopt;
  const std::string whole = trimmed.find("://") != trimmed.npos ? std::string(trimmed) : "https://" + std::string(trimmed);
  auto parsed = boost::urls::parse_uri(whole);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view url = *parsed;
  const std::string scheme = util::ascii_lower(url.scheme());
  if ((scheme != "http" && scheme != "https") || !url.has_authority() || url.encoded_host().empty()) {
    return std::nullopt;
  }
  if (url.has_port() && !valid_port(url.port())) return std::nullopt;
  if (!url.encoded_path().empty() && !url.encoded_path().starts_with('/')) return std::nullopt;
  const std::string host(trim_dots(util::ascii_lower(url.encoded_host())));
  if (host.empty() || url.has_userinfo()) return std::nullopt;
  if (is_sensitive_context(percent_decode_lossy(whole))) return std::nullopt;
  if (payment_host_regex().find(host, 0) || host_is_ignored(host, ignored)) return std::nullopt;
  // Query and fragment are left out; a default port too.
  const bool default_port = url.port() == (scheme == "http" ? "80" : "443") || url.port().empty();
  const std::string path = files::redact_secrets(url.encoded_path());
  std::string text = scheme + "://" + host;
  if (!default_port) text += ":" + std::string(url.port());
  text += path.empty() ? "/" : path;
  return CleanUrl{std::move(text), host};
}

std::string terminal_tail(std::string_view text) { return std::string(files::last_chars(text, kTerminalTail)); }

std::string clip_text(std::string_view text, std::size_t limit) {
  std::string plain(text);
  std::erase(plain, '\0');
  return std::string(files::first_chars(files::redact_secrets(plain), limit));
}

std::optional<Candidate> candidate_of(const desktop::UserPresence& presence,
                                      const desktop::ForegroundSnapshot& snapshot, const CaptureRules& rules) {
  const std::string app_id = util::ascii_lower(util::trim_whitespace(snapshot.app_id));
  const std::string_view app_name = util::trim_whitespace(snapshot.app_name);
  const std::string app_text = app_id + " " + util::ascii_lower(app_name);
  if (!presence.desktop_open) return std::nullopt;
  if (rules.own_pid != 0 && snapshot.pid == rules.own_pid) return std::nullopt;
  if (app_id.empty() && app_name.empty()) return std::nullopt;
  if (contains_any(app_text, kPasswordManagers)) return std::nullopt;
  if (app_is_ignored(app_id, app_name, rules.ignored)) return std::nullopt;
  if (rules.title_filter ? !snapshot.title.starts_with(*rules.title_filter) : idle_rule_discards(presence, app_id)) {
    return std::nullopt;
  }
  if (snapshot.focused_password) return std::nullopt;
  if (lower_contains(snapshot.focused_role, "secure") || lower_contains(snapshot.focused_role, "password")) {
    return std::nullopt;
  }
  if (is_sensitive_context(snapshot.title + " " + snapshot.focused_name)) return std::nullopt;
  std::string text = snapshot.text;
  std::optional<CleanUrl> address;
  if (has_word_of(app_text, kBrowsers)) {
    if (snapshot.private_window) return std::nullopt;
    address = clean_url(snapshot.url, rules.ignored);
  } else {
    address = other_window_address(snapshot.url, rules.ignored);
    if (is_one_of(app_id, kTerminals)) text = terminal_tail(text);
  }
  if (!address) return std::nullopt;
  return Candidate{clip_text(app_name.empty() ? std::string_view(app_id) : app_name, kAppLimit),
                   clip_text(snapshot.title, kTitleLimit),
                   clip_text(address->url, kUrlLimit),
                   clip_text(address->host, kDomainLimit),
                   clip_text(text, kContentLimit),
                   clip_text(snapshot.focused_role, kRoleLimit),
                   clip_text(snapshot.focused_name, kNameLimit)};
}

}  // namespace zanvel::capture
