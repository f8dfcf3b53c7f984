#include "core/calendar/accounts.h"

#include <algorithm>

#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/secrets/secret_store.h"
#include "core/util/read_file.h"

namespace zanvel::calendar::oauth {
namespace {

constexpr std::string_view kExampleDomain = "example.com";

std::string lowered_trim(std::string_view text) { return files::to_lower(files::trim_unicode(text)); }

std::string join(const std::vector<std::string>& values) {
  std::string joined;
  for (const auto& value : values) {
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  return joined;
}

std::vector<std::string> cleaned(const std::vector<std::string>& values) {
  std::vector<std::string> kept;
  for (const auto& value : values) {
    std::string entry = lowered_trim(value);
    if (entry.empty() || std::ranges::find(kept, entry) != kept.end()) continue;
    kept.push_back(std::move(entry));
  }
  return kept;
}

std::string usage_line() {
  return "Give the Desktop client file from Google Cloud and the Workspace domain (or " + std::string(kConsumerDomain) +
         "), for example: client_secret_....json " + std::string(kExampleDomain) + "\n";
}

// The client id and secret of a Desktop client file; none when it does not read as one.
std::optional<GoogleClient> read_client_file(const std::string& path) {
  auto bytes = util::read_whole_file(path);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse_sorted(*bytes, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto installed = parsed->find("installed");
  if (installed == parsed->end() || !installed->is_object()) return std::nullopt;
  const auto id = installed->find("client_id");
  if (id == installed->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  GoogleClient client{id->get<std::string>(), {}};
  const auto secret = installed->find("client_secret");
  if (secret != installed->end() && secret->is_string()) client.client_secret = secret->get<std::string>();
  return client;
}

std::string import_domain(std::string_view text) {
  std::string lowered = files::to_lower(text);
  std::string_view view = lowered;
  const auto strip = [](char32_t c) { return c == U'@' || files::is_unicode_whitespace(c); };
  while (!view.empty()) {
    const auto first = files::decode_char(view, 0);
    if (!strip(first.code_point)) break;
    view.remove_prefix(first.length);
  }
  while (!view.empty()) {
    std::size_t start = view.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(view[start]) & 0xC0) == 0x80) --start;
    const auto last = files::decode_char(view, start);
    if (!strip(last.code_point)) break;
    view.remove_suffix(view.size() - start);
  }
  return std::string(view);
}

}  // namespace

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const auto comma = text.find(',');
    std::string piece = lowered_trim(text.substr(0, comma));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return pieces;
}

std::vector<std::string> read_account_list(secrets::SecretStore& secrets) {
  const auto value = secrets.get(kAccountsKey);
  if (!value) return {};
  return split_list(*value);
}

std::expected<void, std::string> save_account_list(CalendarContext& context, const std::vector<std::string>& accounts) {
  auto saved = context.secrets->set(kAccountsKey, join(cleaned(accounts)));
  if (!saved) return std::unexpected(saved.error().message);
  return {};
}

std::vector<std::string> connected_accounts(CalendarContext& context) {
  std::vector<std::string> connected;
  for (auto& account : read_account_list(*context.secrets)) {
    const auto token = context.secrets->get(secret_name(kRefreshPrefix, account));
    if (token && !token->empty()) connected.push_back(std::move(account));
  }
  return connected;
}

std::optional<GoogleClient> client_credentials(CalendarContext& context, std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  auto id = context.secrets->get(secret_name(kClientIdPrefix, domain));
  if (!id || id->empty()) return std::nullopt;
  auto secret = context.secrets->get(secret_name(kClientSecretPrefix, domain));
  return GoogleClient{std::move(*id), secret.value_or("")};
}

std::vector<CalendarAccountStatus> account_statuses(CalendarContext& context) {
  context.secrets->reload();
  std::vector<CalendarAccountStatus> rows;
  std::vector<std::string> connected_domains;
  for (auto& account : connected_accounts(context)) {
    std::string domain = domain_of(account);
    connected_domains.push_back(domain);
    rows.push_back({std::move(account), std::move(domain), true});
  }
  const auto domains = context.secrets->get(kClientDomainsKey);
  for (auto& domain : split_list(domains.value_or(""))) {
    if (std::ranges::find(connected_domains, domain) != connected_domains.end()) continue;
    rows.push_back({std::nullopt, std::move(domain), false});
  }
  return rows;
}

ImportResult set_google_client(secrets::SecretStore& secrets, const std::vector<std::string>& args) {
  if (args.size() < 2) return {false, usage_line()};
  const auto client = read_client_file(args[0]);
  if (!client) return {false, usage_line()};
  const std::string domain = import_domain(args[1]);
  if (domain.find('.') == std::string::npos || domain.find('@') != std::string::npos) {
    return {false, "The second argument is the Workspace domain, for example " + std::string(kExampleDomain) + "\n"};
  }
  const ImportResult failed{false, "Could not save secrets.\n"};
  if (!secrets.set(secret_name(kClientIdPrefix, domain), client->client_id)) return failed;
  if (!secrets.set(secret_name(kClientSecretPrefix, domain), client->client_secret)) return failed;
  auto domains = split_list(secrets.get(kClientDomainsKey).value_or(""));
  std::erase(domains, domain);
  domains.push_back(domain);
  if (!secrets.set_list(kClientDomainsKey, domains)) return failed;
  return {true, "Saved the Google client for " + domain + ".\n"};
}

}  // namespace zanvel::calendar::oauth
