// The sign-in record of account.json: reading it by its rules, writing it compact and owner-only
// through a private temporary file. Stateless; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/account/account_error.h"

namespace zanvel::account {

struct Credentials {
  std::string refresh_token;
  std::optional<std::string> email;

  friend bool operator==(const Credentials&, const Credentials&) = default;
};

// {"refreshToken": text, "email": text or null (optional)}, other keys skipped, or the array form
// [refreshToken, email]. The error text says why the record does not read; it never holds the
// record's content.
std::expected<Credentials, std::string> parse_credentials(std::string_view text);

// Compact, "refreshToken" first, "email" only when there is one.
std::string serialize_credentials(const Credentials& credentials);

// What reading account.json found.
struct LoadedCredentials {
  std::optional<Credentials> credentials;  // none: signed out
  // Why the file did not read, when it exists and did not; such a file is kept aside by the
  // caller.
  std::optional<std::string> unreadable;
};

// Reads `path` without following a symbolic link. A missing file, an empty refresh token or a
// file that does not read gives no credentials.
LoadedCredentials load_credentials(const std::filesystem::path& path);

// Creates the folder, writes the record into ".account-XXXXXX.tmp" (owner-only from creation),
// and moves it over `path` only while `still_current()` holds, asked just before the move.
// Returns whether the record was moved in; a temporary file that was not is deleted.
std::expected<bool, AccountError> save_credentials_if(const std::filesystem::path& path,
                                                      const Credentials& credentials,
                                                      const std::function<bool()>& still_current);

std::expected<void, AccountError> save_credentials(const std::filesystem::path& path,
                                                   const Credentials& credentials);

}  // namespace zanvel::account
