#include "core/provider/vek_signin/auth.h"

#include <cmath>
#include <limits>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/claude_cli/backend.h"
#include "core/provider/openai_json.h"
#include "core/provider/vek_signin/jwt.h"
#include "core/provider/vek_signin/lock.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"

namespace zanvel::provider::vek_auth {
namespace {

namespace ja = json_access;

std::optional<Json> read_document(const std::filesystem::path& file) {
  auto text = util::read_file_if_present(file);
  if (!text || !*text) return std::nullopt;
  auto document = json::parse_sorted(**text, {json::DuplicateKeys::KeepLast});
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::int64_t expiry_as_integer(double expires_ms) {
  if (std::isnan(expires_ms)) return 0;
  const double cut = std::trunc(expires_ms);
  if (cut >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (cut <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cut);
}

double seconds_since_epoch(std::chrono::system_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

// The casual agent's auth.json; its lock lives beside it like vek's.
std::filesystem::path casual_agent_file(const std::filesystem::path& profile) {
  return profile / ".zanvel" / "agents" / "casual" / "auth.json";
}

std::expected<void, ProviderError> apply_entry(const std::filesystem::path& file,
                                               const std::string& id,
                                               const std::optional<Json>& value) {
  auto text = util::read_file_if_present(file);
  if (!text) return std::unexpected(failed("Could not read vek's sign-ins."));
  Json document = Json::object();
  if (*text) {
    auto parsed = json::parse_sorted(**text, {json::DuplicateKeys::KeepLast});
    if (!parsed || !parsed->is_object()) {
      return std::unexpected(failed("vek's auth.json is not valid JSON."));
    }
    document = std::move(*parsed);
  }
  const auto present = document.find(id);
  if (value) {
    if (present != document.end() && *present == *value) return {};
    document[id] = *value;
  } else {
    if (present == document.end()) return {};
    document.erase(present);
  }
  return write_json_pretty(file, document, "Could not save vek's sign-ins.");
}

}  // namespace

std::filesystem::path agent_folder(const std::filesystem::path& profile) {
  return profile / ".vek" / "agent";
}

std::filesystem::path auth_file_path(const std::filesystem::path& profile) {
  const auto joined = agent_folder(profile) / "auth.json";
  std::error_code error;
  auto resolved = std::filesystem::canonical(joined, error);
  return error ? joined : resolved;
}

std::optional<Json> read_auth_file(const std::filesystem::path& profile, std::string_view id) {
  auto document = read_document(auth_file_path(profile));
  if (!document || !document->is_object()) return std::nullopt;
  const auto record = document->find(id);
  if (record == document->end()) return std::nullopt;
  return *record;
}

std::optional<VekOAuthSignIn> read_oauth_entry(const std::optional<Json>& record) {
  if (!record || !record->is_object()) return std::nullopt;
  const std::string* type = ja::string_member(*record, "type");
  const std::string* access = ja::nonempty_string_member(*record, "access");
  const std::string* refresh = ja::nonempty_string_member(*record, "refresh");
  const std::string* account_id = ja::nonempty_string_member(*record, "accountId");
  const Json* expires = ja::member(*record, "expires");
  if (type == nullptr || *type != "oauth" || access == nullptr || refresh == nullptr ||
      account_id == nullptr || expires == nullptr || !expires->is_number()) {
    return std::nullopt;
  }
  return VekOAuthSignIn{*access, *refresh, *account_id, expires->get<double>()};
}

bool token_expired(const VekOAuthSignIn& sign_in, std::chrono::system_clock::time_point now) {
  const double limit = seconds_since_epoch(now) + 60.0;
  double earliest = sign_in.expires_ms / 1000.0;
  if (const auto exp = jwt_expiry_seconds(sign_in.access)) earliest = std::min(earliest, *exp);
  return earliest <= limit;
}

std::optional<std::filesystem::path> has_claude_sign_in(const std::filesystem::path& profile) {
  return backend_vek_claude::find_sign_in(read_auth_file(profile, kClaudeRecord),
                                          agent_folder(profile));
}

std::expected<void, ProviderError> write_json_pretty(const std::filesystem::path& file,
                                                     const Json& document,
                                                     std::string_view failure_message) {
  if (!util::atomic_write::write_private_file(file, json::write_pretty(document))) {
    return std::unexpected(failed(failure_message));
  }
  return {};
}

std::expected<VekOAuthSignIn, ProviderError> save_chatgpt_signin(const std::filesystem::path& file,
                                                                 std::string_view access,
                                                                 std::string_view refresh,
                                                                 double expires_ms) {
  auto document = read_document(file);
  if (!document || ja::object_member(*document, kChatGptRecord) == nullptr) {
    return std::unexpected(failed("Could not read ChatGPT sign-in in vek."));
  }
  Json& record = (*document)[std::string(kChatGptRecord)];
  record["access"] = std::string(access);
  record["refresh"] = std::string(refresh);
  record["expires"] = expiry_as_integer(expires_ms);
  auto sign_in = read_oauth_entry(record);
  if (!sign_in) return std::unexpected(failed("Could not update ChatGPT sign-in in vek."));
  auto written = write_json_pretty(file, *document, "Could not save renewed ChatGPT sign-in in vek.");
  if (!written) return std::unexpected(written.error());
  return *sign_in;
}

boost::asio::awaitable<std::expected<void, ProviderError>> set_entry(std::filesystem::path file,
                                                                     std::string id,
                                                                     std::optional<Json> value) {
  auto guard = co_await vek_lock::acquire(vek_lock::lock_path_for(file),
                                          vek_lock::ParentFolders::Create);
  if (!guard) co_return std::unexpected(guard.error());
  co_return apply_entry(file, id, value);
}

boost::asio::awaitable<std::expected<void, ProviderError>> sync_signins(std::filesystem::path profile,
                                                                        std::optional<Json> value) {
  auto vek = co_await set_entry(auth_file_path(profile), std::string(kCloudRecord), value);
  if (!vek) co_return vek;
  const auto casual = casual_agent_file(profile);
  std::error_code error;
  if (!std::filesystem::is_regular_file(casual, error)) co_return vek;
  co_return co_await set_entry(casual, std::string(kCloudRecord), std::move(value));
}

}  // namespace zanvel::provider::vek_auth
