// The one shared handle of the signed-in account: the sign-in record of account.json, the token
// refresh's state, and the published AccountState. It makes no network call of its own except the
// ID-token refresh and the gateway requests it carries for the model providers.
//
// Safe to call from any thread. The data mutex is held only for short in-memory steps, never
// across a file write, a network call or a wait; the file mutex orders every write and deletion
// of account.json with the credential change that goes with it (data mutex inside it, then the
// state channel's lock). state() takes only the channel's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_error.h"
#include "core/account/addresses.h"
#include "core/account/clock.h"
#include "core/account/credentials.h"
#include "core/cloud/sealed_client.h"
#include "core/http/caller_thread_sender.h"
#include "core/http/client.h"
#include "core/provider/account_port.h"
#include "core/runtime/watch.h"
#include "core/settings/settings_store.h"

namespace zanvel::account {

namespace asio = boost::asio;

// The secure-token service's token address and the client that reaches it.
struct TokenEndpoint {
  std::string url;
  std::shared_ptr<http::Client> client;
  // Tried first; the client takes the refresh when it is busy.
  std::shared_ptr<http::CallerThreadSender> direct = std::make_shared<http::CallerThreadSender>();
};

// A browser sign-in waiting for its link: the state it sent, the PKCE verifier it keeps, and the
// instant it stops matching.
struct PendingSignIn {
  std::string state;
  std::string code_verifier;
  std::int64_t expires = 0;
};

enum class RefreshOutcomeKind { Issued, Refused, Abandoned, NotSaved };

struct RefreshOutcome {
  RefreshOutcomeKind kind = RefreshOutcomeKind::Refused;
  std::string text;  // the ID token (Issued) or the save error's message (NotSaved)
};

using RefreshReceiver = runtime::WatchReceiver<std::optional<RefreshOutcome>>;

struct CachedIdToken {
  std::string token;
  std::int64_t expires = 0;
};

// Lives behind the service's data mutex.
struct AccountData {
  std::optional<provider::InvitesState> invites;
  std::optional<std::string> refresh_token;
  std::optional<std::string> email;
  std::optional<PendingSignIn> pending_sign_in;
  std::optional<CachedIdToken> cached_id_token;
  std::optional<RefreshReceiver> in_flight;
  std::uint64_t generation = 0;
  bool waitlisted = false;
};

// The published view of the data (readiness from the settings' gateway address).
provider::AccountState build_state(const AccountData& data, const settings::SettingsStore& settings, TestMode mode);

struct AccountParts {
  std::filesystem::path credentials_path;
  std::shared_ptr<settings::SettingsStore> settings;
  TokenEndpoint token_endpoint;
  // The base addresses of the attested own-cloud services.
  std::vector<std::string> attested_bases;
  std::shared_ptr<Clock> clock;
  // The client of every gateway and context request.
  std::shared_ptr<cloud::SealedClient> sealed;
  // Runs after a sign-in or sign-out was applied and the lock released.
  std::function<void()> change_hook;
  TestMode test_mode = TestMode::Off;
};

class AccountService final : public provider::AccountService,
                             public std::enable_shared_from_this<AccountService> {
 public:
  // Reads account.json; a missing or unusable file gives a signed-out service (one that does not
  // read is kept aside first).
  static std::shared_ptr<AccountService> open(AccountParts parts);

  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  provider::AccountState state() const override;
  // A receiver that has seen the current state.
  runtime::WatchReceiver<provider::AccountState> subscribe() const;

  // The data under the lock; `publish` must be called with it held.
  class Locked {
   public:
    AccountData& data() { return *data_; }
    AccountData* operator->() { return data_; }

   private:
    friend class AccountService;
    Locked(std::mutex& mutex, AccountData& data) : lock_(mutex), data_(&data) {}
    std::unique_lock<std::mutex> lock_;
    AccountData* data_;
  };
  Locked lock();
  void publish(const Locked& locked);

  // The bearer for own-cloud calls: the test identity where it stands in, else fresh_id_token
  // with "firebaseAPIKey" or the built-in key.
  asio::awaitable<std::expected<std::string, AccountError>> id_token();
  // The cached ID token while it has more than 60 s left, else one refresh per account at a time.
  asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token(std::string api_key);

  // Saves `credentials` to account.json, then applies them: a new generation, no cached token,
  // no refresh in flight, no pending sign-in.
  std::expected<void, AccountError> apply_sign_in(const Credentials& credentials);
  // Deletes account.json (a missing one is fine), then clears every credential in memory.
  std::expected<void, AccountError> sign_out();

  // Gateway requests for the model providers (provider::AccountService).
  asio::awaitable<std::expected<std::string, provider::AccountError>> connect_gateway_core(
      std::chrono::milliseconds timeout, std::string operation, std::string body) override;
  asio::awaitable<std::expected<http::ResponseStream, provider::AccountError>> connect_sealed_gateway(
      std::string operation, std::string body, std::chrono::milliseconds timeout) override;

  const std::filesystem::path& credentials_path() const { return parts_.credentials_path; }
  const settings::SettingsStore& settings() const { return *parts_.settings; }
  const Clock& clock() const { return *parts_.clock; }
  const TokenEndpoint& token_endpoint() const { return parts_.token_endpoint; }
  const std::vector<std::string>& attested_bases() const { return parts_.attested_bases; }
  const cloud::SealedClient& sealed() const { return *parts_.sealed; }
  TestMode test_mode() const { return parts_.test_mode; }

 private:
  AccountService(AccountParts parts, AccountData data);

  // Clears the credentials in memory and sets the new ones (none at sign-out); under the lock.
  void change_credentials(AccountData& data, const std::optional<Credentials>& credentials);
  void run_change_hook() const;

  friend class RefreshLeader;

  AccountParts parts_;
  std::mutex file_mutex_;
  std::mutex data_mutex_;
  AccountData data_;
  runtime::WatchSender<provider::AccountState> sender_;
};

}  // namespace zanvel::account
