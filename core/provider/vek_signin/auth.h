// The coding-agent program vek's sign-in file (auth.json under the profile folder): reading its
// records, the ChatGPT sign-in and its renewal rule, the Claude account folder, and changes made
// under vek's sign-in lock from a fresh read, written back whole through the private atomic
// write. Readers take no lock and may run on any thread; writers run as tasks on the runtime.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider {

// A ChatGPT sign-in of vek; the three texts are never empty.
struct VekOAuthSignIn {
  std::string access;
  std::string refresh;
  std::string account_id;
  double expires_ms = 0;  // milliseconds since 1970
};
using VekOAuthEntry = VekOAuthSignIn;

namespace vek_auth {

inline constexpr std::string_view kChatGptRecord = "chatgpt-subscription";
inline constexpr std::string_view kClaudeRecord = "anthropic-subscription";
inline constexpr std::string_view kCloudRecord = "zanvel-cloud";

// <profile>/.vek/agent/auth.json, resolved through links when the file exists.
std::filesystem::path auth_file_path(const std::filesystem::path& profile);

// <profile>/.vek/agent.
std::filesystem::path agent_folder(const std::filesystem::path& profile);

// A copy of one record, or none (file missing, unreadable, not a JSON object, no such id).
std::optional<Json> read_auth_file(const std::filesystem::path& profile, std::string_view id);

// The sign-in when the record is {"type": "oauth"} with non-empty "access", "refresh" and
// "accountId" texts and a number "expires"; none otherwise.
std::optional<VekOAuthSignIn> read_oauth_entry(const std::optional<Json>& record);

// True when the earlier of the access token's "exp" claim and the stored expiry is no more than
// 60 seconds after `now`.
bool token_expired(const VekOAuthSignIn& sign_in, std::chrono::system_clock::time_point now);

// The Claude account folder of vek's sign-in file, or none.
std::optional<std::filesystem::path> has_claude_sign_in(const std::filesystem::path& profile);

// Writes the document pretty-printed (two spaces, keys in byte order) through the private atomic
// write; any failure gives `failure_message`.
std::expected<void, ProviderError> write_json_pretty(const std::filesystem::path& file,
                                                     const Json& document,
                                                     std::string_view failure_message);

// Stores a renewed ChatGPT sign-in into the file (call under the lock); every other member and
// record stays as it was.
std::expected<VekOAuthSignIn, ProviderError> save_chatgpt_signin(const std::filesystem::path& file,
                                                                 std::string_view access,
                                                                 std::string_view refresh,
                                                                 double expires_ms);

// Under the file's lock: sets the record `id` to `value`, or removes it when there is none.
// Writes only on a real change.
boost::asio::awaitable<std::expected<void, ProviderError>> set_entry(std::filesystem::path file,
                                                                     std::string id,
                                                                     std::optional<Json> value);

// The "zanvel-cloud" record set (or removed) in vek's file, then in the casual agent's file when
// that exists; the first failure ends it.
boost::asio::awaitable<std::expected<void, ProviderError>> sync_signins(std::filesystem::path profile,
                                                                        std::optional<Json> value);

}  // namespace vek_auth
}  // namespace zanvel::provider
