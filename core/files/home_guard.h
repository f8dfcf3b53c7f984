// The home-folder guard of the file tools: the user's home folder, the resolution of a requested
// path inside it, and the refused places (keys, passwords, browser and cloud credentials, the
// assistant's own data). A HomeGuard is a read-only value; safe to share between threads.
#pragma once

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::files {

inline constexpr std::string_view kNoHomeFolder = "Could not find user home folder.";
inline constexpr std::string_view kOutsideHome = "Zanvel reads only inside your home folder.";
inline constexpr std::string_view kRefusedPlace =
    "That holds private keys or settings, so Zanvel doesn't read it.";

// The user's home folder ($HOME, else the password database), canonicalised when possible.
std::expected<std::filesystem::path, std::string> home_folder();

class HomeGuard {
 public:
  // `private_places`: absolute places refused wherever they lie below `home` (the assistant's
  // own data folder, the coding agent's sign-ins, the cloud coding key).
  HomeGuard(std::filesystem::path home, std::vector<std::filesystem::path> private_places);

  // The guard of `home` with this process's private places.
  static HomeGuard for_home(std::filesystem::path home);

  const std::filesystem::path& home() const { return home_; }

  // The absolute path that `requested` names inside the home folder, or the refusal text.
  std::expected<std::filesystem::path, std::string> resolve(std::string_view requested) const;

  // True when `path` must be neither read nor listed.
  bool is_refused(const std::filesystem::path& path) const;
  // The same for the text of a normalised absolute path (as the walks build them).
  bool is_refused_text(std::string_view full_path) const;

 private:
  std::filesystem::path home_;
  std::string home_text_;
  std::vector<std::string> private_places_lower_;
};

// True when `path` is `folder` itself or lies below it (whole components compared).
bool is_within(const std::filesystem::path& folder, const std::filesystem::path& path);

// The absolute places of this process that no file tool reads.
std::vector<std::filesystem::path> private_places();

std::expected<std::filesystem::path, std::string> resolve_in_home(const std::filesystem::path& home,
                                                                  std::string_view requested);
bool is_refused(const std::filesystem::path& home, const std::filesystem::path& path);

// True for the build and dependency folder names that walks neither list nor enter.
bool is_skipped_dir(std::string_view name);

// {"error": text}.
nlohmann::json error_result(std::string_view text);

}  // namespace zanvel::files
