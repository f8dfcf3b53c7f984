#include "core/files/home_guard.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/files/unicode_text.h"
#include "core/home/home.h"
#include "core/util/utf8.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;

// Relative to the home folder, compared in ASCII lower case.
constexpr std::array<std::string_view, 33> kRefusedHomePaths = {
    ".ssh", ".gnupg", ".aws", ".private", ".orbit-signing", ".netrc", ".config/gcloud", "library",
    "appdata", ".local/share/keyrings", ".local/share/kwalletd", ".pki", ".password-store",
    ".mozilla", ".config/google-chrome", ".config/chromium", ".config/bravesoftware",
    ".config/1password", ".config/bitwarden", ".config/keepassxc",
    // Credential stores of developer tools and the assistant's own secrets on Linux.
    ".config/gh", ".git-credentials", ".docker/config.json", ".kube", ".npmrc", ".claude",
    ".claude.json", ".vek/agent", ".zanvel", ".local/share/zanvel", ".config/hub", ".pypirc",
    ".cargo/credentials.toml"};

constexpr std::array<std::string_view, 7> kSkippedFolderNames = {
    ".git", ".venv", ".next", ".build", "DerivedData", "__pycache__", "node_modules"};

bool is_env_file_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower == ".env" || lower.starts_with(".env.");
}

// `place` is in ASCII lower case; `path` is compared ignoring ASCII case.
bool equals_or_below_ignoring_case(std::string_view path, std::string_view place) {
  if (path.size() < place.size()) return false;
  for (std::size_t i = 0; i < place.size(); ++i) {
    char c = path[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != place[i]) return false;
  }
  return path.size() == place.size() || path[place.size()] == '/';
}

fs::path lexically_normal_absolute(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) {
    if (part == ".") continue;
    if (part == "..") {
      if (out.has_relative_path()) out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out;
}

// Canonical form of a path that may not exist: its deepest existing ancestor canonicalised and
// the remaining parts appended.
fs::path canonical_or_resolved(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (!error) return canonical;
  const fs::path normal = lexically_normal_absolute(path);
  fs::path existing = normal;
  std::vector<fs::path> rest;
  while (!existing.empty()) {
    fs::path resolved = fs::canonical(existing, error);
    if (!error) {
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) resolved /= *it;
      return resolved;
    }
    if (!existing.has_relative_path()) break;
    rest.push_back(existing.filename());
    existing = existing.parent_path();
  }
  return normal;
}

fs::path canonical_if_possible(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

std::expected<fs::path, std::string> home_folder() {
  const auto home = home::user_home_dir();
  if (!home || home->empty()) return std::unexpected(std::string(kNoHomeFolder));
  std::error_code error;
  fs::path canonical = fs::canonical(*home, error);
  return error ? *home : canonical;
}

std::vector<fs::path> private_places() {
  std::vector<fs::path> places;
  const char* own_home = std::getenv("ZANVEL_HOME");
  if (own_home != nullptr && *own_home != '\0') {
    places.emplace_back(own_home);
  } else if (auto data = home::data_dir()) {
    places.push_back(*data / "Zanvel");
  }
  const fs::path profile = home::profile_dir();
  places.push_back(profile / ".vek" / "agent");
  places.push_back(profile / ".zanvel");
  for (auto& place : places) place = canonical_if_possible(fs::absolute(place));
  return places;
}

HomeGuard::HomeGuard(fs::path home, std::vector<fs::path> places) : home_(std::move(home)) {
  home_text_ = home_.lexically_normal().native();
  while (home_text_.size() > 1 && home_text_.back() == '/') home_text_.pop_back();
  for (const auto& place : places) {
    private_places_lower_.push_back(ascii_lower(place.lexically_normal().generic_string()));
  }
}

HomeGuard HomeGuard::for_home(fs::path home) {
  return HomeGuard(std::move(home), private_places());
}

std::expected<fs::path, std::string> HomeGuard::resolve(std::string_view requested) const {
  std::string_view text = trim_unicode(requested);
  if (text.empty()) text = "~";
  fs::path path;
  if (text == "~") {
    path = home_;
  } else if (text.starts_with("~/") || text.starts_with("~\\")) {
    path = home_ / fs::path(text.substr(2));
  } else {
    path = fs::path(text);
    if (path.is_relative()) path = home_ / path;
  }
  const fs::path resolved = canonical_or_resolved(path);
  if (!is_within(home_, resolved)) return std::unexpected(std::string(kOutsideHome));
  if (is_refused(resolved)) return std::unexpected(std::string(kRefusedPlace));
  return resolved;
}

bool HomeGuard::is_refused(const fs::path& path) const {
  std::string text = path.lexically_normal().native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return is_refused_text(text);
}

bool HomeGuard::is_refused_text(std::string_view full) const {
  const std::size_t slash = full.rfind('/');
  if (is_env_file_name(slash == std::string_view::npos ? full : full.substr(slash + 1))) {
    return true;
  }
  const std::string_view home = home_text_;
  const bool is_home = full == home;
  const bool below_home =
      full.size() > home.size() && full.starts_with(home) && full[home.size()] == '/';
  if (!is_home && !below_home) return false;
  if (below_home) {
    const std::string_view relative = full.substr(home.size() + 1);
    for (std::string_view place : kRefusedHomePaths) {
      if (equals_or_below_ignoring_case(relative, place)) return true;
    }
  }
  return std::any_of(private_places_lower_.begin(), private_places_lower_.end(),
                     [&](const std::string& place) {
                       return equals_or_below_ignoring_case(full, place);
                     });
}

bool is_within(const fs::path& folder, const fs::path& path) {
  auto part = path.begin();
  for (auto base = folder.begin(); base != folder.end(); ++base) {
    if (base->empty()) continue;  // a trailing separator
    if (part == path.end() || *part != *base) return false;
    ++part;
  }
  return true;
}

std::expected<fs::path, std::string> resolve_in_home(const fs::path& home,
                                                     std::string_view requested) {
  return HomeGuard::for_home(home).resolve(requested);
}

bool is_refused(const fs::path& home, const fs::path& path) {
  return HomeGuard::for_home(home).is_refused(path);
}

bool is_skipped_dir(std::string_view name) {
  return std::find(kSkippedFolderNames.begin(), kSkippedFolderNames.end(), name) !=
         kSkippedFolderNames.end();
}

nlohmann::json error_result(std::string_view text) {
  return nlohmann::json{{"error", util::utf8_lossy(text)}};
}

}  // namespace zanvel::files
