// AccountService::id_token and the single-flight refresh behind it.
#include <variant>

#include "core/account/account_service.h"
#include "core/account/form.h"
#include "core/account/token_reply.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::account {

using RefreshSender = runtime::WatchSender<std::optional<RefreshOutcome>>;

// The caller that runs the one refresh. Dropped before it finished (its task was cancelled), it
// releases the slot and tells every waiter Abandoned.
class RefreshLeader {
 public:
  RefreshLeader(AccountService& service, RefreshSender sender, std::uint64_t generation)
      : service_(service), sender_(std::move(sender)), generation_(generation) {}
  RefreshLeader(const RefreshLeader&) = delete;
  RefreshLeader& operator=(const RefreshLeader&) = delete;
  ~RefreshLeader() {
    if (!finished_) finish({RefreshOutcomeKind::Abandoned, {}}, Release::Yes);
  }

  enum class Release { No, Yes };

  RefreshOutcome finish(RefreshOutcome outcome, Release release) {
    if (release == Release::Yes) {
      AccountService::Locked locked = service_.lock();
      release_locked(locked.data());
    }
    finished_ = true;
    sender_.send(outcome);
    return outcome;
  }

  // The slot belongs to this refresh only while the credentials are those it started under.
  void release_locked(AccountData& data) const {
    if (data.generation == generation_) data.in_flight.reset();
  }

  bool current(AccountData& data) const { return data.generation == generation_; }

  asio::awaitable<RefreshOutcome> run(std::string api_key, std::string refresh_token);

 private:
  asio::awaitable<std::expected<http::Response, http::HttpError>> request(const std::string& api_key,
                                                                          const std::string& refresh_token) const;
  RefreshOutcome store(const TokenReply& reply, const std::string& sent_token);

  AccountService& service_;
  RefreshSender sender_;
  std::uint64_t generation_;
  bool finished_ = false;
};

namespace {

constexpr std::int64_t kFreshMargin = 60 * kTicksPerSecond;

std::expected<std::string, AccountError> to_result(const RefreshOutcome& outcome) {
  switch (outcome.kind) {
    case RefreshOutcomeKind::Issued:
      return outcome.text;
    case RefreshOutcomeKind::Refused:
      return std::unexpected(AccountError(AccountErrorKind::RefreshFailed));
    case RefreshOutcomeKind::Abandoned:
      return std::unexpected(AccountError(AccountErrorKind::Cancelled));
    case RefreshOutcomeKind::NotSaved:
      break;
  }
  return std::unexpected(AccountError::transport("account storage", outcome.text));
}

asio::awaitable<std::expected<std::string, AccountError>> wait_for(RefreshReceiver receiver) {
  for (;;) {
    if (auto outcome = receiver.borrow_and_update()) co_return to_result(*outcome);
    auto changed = co_await receiver.changed();
    if (!changed) {
      if (auto outcome = receiver.borrow()) co_return to_result(*outcome);
      co_return std::unexpected(AccountError(AccountErrorKind::Cancelled));
    }
  }
}

struct Lead {
  RefreshSender sender;
  std::string refresh_token;
  std::uint64_t generation;
};

using Decision = std::variant<std::string, RefreshReceiver, AccountError, Lead>;

Decision decide(AccountData& data, std::int64_t now) {
  if (data.cached_id_token && data.cached_id_token->expires > now + kFreshMargin) return data.cached_id_token->token;
  if (data.in_flight) return *data.in_flight;
  if (!data.refresh_token) return AccountError(AccountErrorKind::NotSignedIn);
  auto [sender, receiver] = runtime::watch<std::optional<RefreshOutcome>>(std::nullopt);
  data.in_flight = receiver;
  return Lead{std::move(sender), *data.refresh_token, data.generation};
}

}  // namespace

asio::awaitable<std::expected<http::Response, http::HttpError>> RefreshLeader::request(
    const std::string& api_key, const std::string& refresh_token) const {
  const TokenEndpoint& endpoint = service_.token_endpoint();
  http::Request request;
  request.method = "POST";
  request.url = endpoint.url + (endpoint.url.find('?') == std::string::npos ? "?" : "&") + "key=" + form_encode(api_key);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = form_body({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
  request.connect_timeout = std::chrono::seconds(15);
  request.timeout = std::chrono::seconds(30);
  if (auto direct = co_await endpoint.direct->try_send(request)) co_return std::move(*direct);
  co_return co_await endpoint.client->send(std::move(request));
}

RefreshOutcome RefreshLeader::store(const TokenReply& reply, const std::string& sent_token) {
  std::optional<std::string> email;
  {
    AccountService::Locked locked = service_.lock();
    if (!current(locked.data())) return finish({RefreshOutcomeKind::Abandoned, {}}, Release::No);
    email = locked->email;
  }
  if (reply.refresh_token != sent_token) {
    std::lock_guard files(service_.file_mutex_);
    auto saved = save_credentials_if(service_.credentials_path(), Credentials{reply.refresh_token, email}, [this] {
      AccountService::Locked locked = service_.lock();
      return current(locked.data());
    });
    if (!saved) return finish({RefreshOutcomeKind::NotSaved, saved.error().message()}, Release::Yes);
    if (!*saved) return finish({RefreshOutcomeKind::Abandoned, {}}, Release::No);
  }
  double lifetime = token_lifetime_seconds(reply.expires_in);
  AccountService::Locked locked = service_.lock();
  if (!current(locked.data())) return finish({RefreshOutcomeKind::Abandoned, {}}, Release::No);
  release_locked(locked.data());
  if (reply.refresh_token != sent_token) locked->refresh_token = reply.refresh_token;
  locked->cached_id_token = CachedIdToken{reply.id_token, add_seconds(service_.clock().now(), lifetime)};
  return finish({RefreshOutcomeKind::Issued, reply.id_token}, Release::No);
}

asio::awaitable<RefreshOutcome> RefreshLeader::run(std::string api_key, std::string refresh_token) {
  auto response = co_await request(api_key, refresh_token);
  // A cancelled request means this leader's caller went away.
  if (!response && response.error().kind == http::HttpErrorKind::Cancelled) {
    co_return finish({RefreshOutcomeKind::Abandoned, {}}, Release::Yes);
  }
  auto reply = response && response->status == 200 ? parse_token_reply(response->body) : std::nullopt;
  if (!reply) co_return finish({RefreshOutcomeKind::Refused, {}}, Release::Yes);
  co_return store(*reply, refresh_token);
}

asio::awaitable<std::expected<std::string, AccountError>> AccountService::fresh_id_token(std::string api_key) {
  std::int64_t now = parts_.clock->now();
  Decision decision = [&] {
    Locked locked = lock();
    return decide(locked.data(), now);
  }();
  if (auto* cached = std::get_if<std::string>(&decision)) co_return *cached;
  if (auto* error = std::get_if<AccountError>(&decision)) co_return std::unexpected(*error);
  if (auto* receiver = std::get_if<RefreshReceiver>(&decision)) co_return co_await wait_for(*receiver);
  Lead& lead = std::get<Lead>(decision);
  RefreshLeader leader(*this, std::move(lead.sender), lead.generation);
  if (util::trim_whitespace(api_key).empty()) {
    leader.finish({RefreshOutcomeKind::Refused, {}}, RefreshLeader::Release::Yes);
    co_return std::unexpected(AccountError(AccountErrorKind::MissingFirebaseApiKey));
  }
  RefreshOutcome outcome = co_await leader.run(std::move(api_key), std::move(lead.refresh_token));
  co_return to_result(outcome);
}

asio::awaitable<std::expected<std::string, AccountError>> AccountService::id_token() {
  if (auto identity = context_test_identity(*parts_.settings, parts_.test_mode)) co_return *identity;
  auto key = parts_.settings->get_string("firebaseAPIKey");
  std::string api_key = key && !key->empty() ? *key : std::string(deployment::kTokenApiKey);
  co_return co_await fresh_id_token(std::move(api_key));
}

}  // namespace zanvel::account
