#include "core/calendar/gate.h"

#include <limits>

#include "core/calendar/accounts.h"
#include "core/calendar/http.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::gate {
namespace {

namespace asio = boost::asio;

// Keeps an expiry representable whatever lifetime Google names: about 30 years.
constexpr std::int64_t kLongestLifetime = std::int64_t{1} << 30;

CalendarApiError not_connected(const std::string& account) { return {account + " isn't connected", std::nullopt}; }

std::optional<std::string> cached_token(CalendarContext& context, const std::string& account) {
  const auto now = context.clock();
  const std::lock_guard lock(context.mutex);
  const auto found = context.state.tokens.find(account);
  if (found == context.state.tokens.end()) return std::nullopt;
  if (now + kRenewMargin >= found->second.expires_at) return std::nullopt;
  return found->second.access_token;
}

// Built outside the coroutines: g++ 12 cannot place the string literals of a braced initializer
// in a coroutine frame.
http::Pairs refresh_pairs(const std::string& refresh, const GoogleClient& client) {
  return {{"grant_type", "refresh_token"},
          {"refresh_token", refresh},
          {"client_id", client.client_id},
          {"client_secret", client.client_secret}};
}

http::Pairs revoke_pairs(const std::string& refresh) { return {{"token", refresh}}; }

}  // namespace

std::int64_t lifetime_of(const nlohmann::json& reply) {
  if (!reply.is_object()) return kDefaultLifetime;
  const auto found = reply.find("expires_in");
  if (found == reply.end()) return kDefaultLifetime;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return kDefaultLifetime;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return kDefaultLifetime;
}

void remember_token(CalendarContext& context, const std::string& account, std::string token, std::int64_t expires_in) {
  const std::int64_t seconds = std::clamp<std::int64_t>(expires_in, 0, kLongestLifetime);
  const auto expires_at = context.clock() + std::chrono::seconds(seconds);
  const std::lock_guard lock(context.mutex);
  context.state.tokens.insert_or_assign(account, CachedToken{std::move(token), expires_at});
}

void forget_token(CalendarContext& context, const std::string& account) {
  const std::lock_guard lock(context.mutex);
  context.state.tokens.erase(account);
}

asio::awaitable<std::expected<std::string, CalendarApiError>> access_token(CalendarContext& context,
                                                                           std::string account) {
  if (auto cached = cached_token(context, account)) co_return std::move(*cached);
  const auto refresh = context.secrets->get(secret_name(kRefreshPrefix, account));
  if (!refresh || refresh->empty()) co_return std::unexpected(not_connected(account));
  const auto client = oauth::client_credentials(context, domain_of(account));
  if (!client) co_return std::unexpected(not_connected(account));
  auto reply = co_await http::post_form(context, context.endpoints.token_url, refresh_pairs(*refresh, *client));
  if (!reply) co_return std::unexpected(CalendarApiError{reply.error(), std::nullopt});
  const auto token = reply->is_object() ? reply->find("access_token") : reply->end();
  if (!reply->is_object() || token == reply->end() || !token->is_string()) {
    co_return std::unexpected(CalendarApiError{"the sign-in for " + account + " expired; connect it again", std::nullopt});
  }
  std::string access = token->get<std::string>();
  remember_token(context, account, access, lifetime_of(*reply));
  co_return access;
}

asio::awaitable<std::expected<void, std::string>> disconnect(CalendarContext& context, std::string caller_account) {
  const std::string account = files::to_lower(files::trim_unicode(caller_account));
  const std::string refresh_name = secret_name(kRefreshPrefix, account);
  const auto refresh = context.secrets->get(refresh_name);
  if (refresh && !refresh->empty()) {
    (void)co_await http::post_form(context, context.endpoints.revoke_url, revoke_pairs(*refresh));
  }
  std::optional<std::string> failure;
  if (auto removed = context.secrets->set(refresh_name, ""); !removed) failure = removed.error().message;
  auto accounts = oauth::read_account_list(*context.secrets);
  std::erase(accounts, account);
  if (auto saved = oauth::save_account_list(context, accounts); !saved && !failure) failure = saved.error();
  {
    const std::lock_guard lock(context.mutex);
    context.state.tokens.erase(account);
    if (context.state.last_event && context.state.last_event->account == account) context.state.last_event.reset();
  }
  log::write_line("google-calendar: disconnected " + caller_account);
  if (failure) co_return std::unexpected(*failure);
  co_return std::expected<void, std::string>{};
}

}  // namespace zanvel::calendar::gate
