// Where the assistant keeps its files: the home folder, the user's profile folder and the web
// views' data folder, plus HomeError, the error of the home folder and of the settings file.
// Nothing here caches; every call reads the environment again. Safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace zanvel::home {

class HomeError {
 public:
  struct NoDataDir {};
  struct NoHomeDir {};
  struct MissingScratchHome {};
  struct Io {
    std::filesystem::path path;
    std::string error;  // display text of the system error
  };
  struct Json {
    std::filesystem::path path;
    std::string error;  // display text of the reader's or writer's error
  };
  using Variant = std::variant<NoDataDir, NoHomeDir, MissingScratchHome, Io, Json>;

  HomeError(Variant value) : value_(std::move(value)) {}

  static HomeError io(std::filesystem::path path, std::string error);
  static HomeError json(std::filesystem::path path, std::string error);

  const Variant& value() const { return value_; }
  template <typename T>
  bool is() const { return std::holds_alternative<T>(value_); }

  // The error's whole display text; paths that are not valid UTF-8 show replacement characters.
  std::string message() const;

 private:
  Variant value_;
};

// ZANVEL_HOME when set, valid UTF-8 and not empty; otherwise "Zanvel" in the user's data folder
// ($XDG_DATA_HOME, else $HOME/.local/share). Created with its missing parents.
std::expected<std::filesystem::path, HomeError> resolve_dir();

// `chosen` when present and not empty, otherwise `base` / "Zanvel" (NoDataDir without a base).
// The folder and its missing parents are created; folders created here are owner-only. An
// existing `chosen` folder is left as it is; an existing `base` / "Zanvel" is made owner-only.
std::expected<std::filesystem::path, HomeError> make_home_dir(
    std::optional<std::filesystem::path> chosen, std::optional<std::filesystem::path> base);

// The user's data folder: $XDG_DATA_HOME when absolute, else $HOME/.local/share (HOME from the
// environment, else the password database); none when neither is known.
std::optional<std::filesystem::path> data_dir();

// The user's own home folder: $HOME when set and not empty, else the password database.
std::optional<std::filesystem::path> user_home_dir();

// ZANVEL_REGISTER_HOME when set and not empty, else the user's home folder, else ".". Never fails.
std::filesystem::path profile_dir();

// ZANVEL_HOME (raw bytes, set and not empty) / "webview"; none otherwise. Not created here.
std::optional<std::filesystem::path> webview_data_dir();

// The web views' data folder made ready for a shell that is about to be built: the home folder
// first (resolve_dir), then webview_data_dir with its missing parents, all owner-only (an existing
// "webview" is narrowed too). Without it the web views would make both with the default modes.
// None, and nothing made, when webview_data_dir is none.
std::expected<std::optional<std::filesystem::path>, HomeError> prepare_webview_data_dir();

}  // namespace zanvel::home
