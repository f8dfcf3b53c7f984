#include "core/account/account_service.h"

#include <limits>

#include "core/log/log.h"
#include "core/util/keep_aside.h"
#include "zanvel/deployment.h"

namespace zanvel::account {
namespace {

void bump(std::uint64_t& generation) {
  if (generation < std::numeric_limits<std::uint64_t>::max()) ++generation;
}

}  // namespace

provider::AccountState build_state(const AccountData& data, const settings::SettingsStore& settings, TestMode mode) {
  using provider::AccountReadiness;
  provider::AccountState state;
  state.has_credentials = data.refresh_token.has_value() || context_test_identity(settings, mode).has_value();
  if (!url_or_default(settings, "gatewayURL", deployment::kGatewayUrl)) {
    state.readiness = AccountReadiness::GatewayNotConfigured;
  } else if (!state.has_credentials) {
    state.readiness = AccountReadiness::SignedOut;
  } else {
    state.readiness = data.waitlisted ? AccountReadiness::Waitlisted : AccountReadiness::Ready;
  }
  auto stored = settings.get_string("gatewayURL");
  state.gateway_mode = stored && !stored->empty() ? provider::GatewayMode::CustomGatewayUnsealed
                                                  : provider::GatewayMode::ZanvelCloudSealed;
  state.email = data.email;
  state.invites = data.invites;
  return state;
}

std::shared_ptr<AccountService> AccountService::open(AccountParts parts) {
  LoadedCredentials loaded = load_credentials(parts.credentials_path);
  if (loaded.unreadable) {
    (void)util::keep_bad_file("account", parts.credentials_path, *loaded.unreadable);
  }
  AccountData data;
  if (loaded.credentials) {
    data.refresh_token = loaded.credentials->refresh_token;
    data.email = loaded.credentials->email;
  }
  return std::shared_ptr<AccountService>(new AccountService(std::move(parts), std::move(data)));
}

AccountService::AccountService(AccountParts parts, AccountData data)
    : parts_(std::move(parts)),
      data_(std::move(data)),
      sender_(runtime::watch(build_state(data_, *parts_.settings, parts_.test_mode)).first) {}

provider::AccountState AccountService::state() const { return sender_.borrow(); }

runtime::WatchReceiver<provider::AccountState> AccountService::subscribe() const { return sender_.subscribe(); }

AccountService::Locked AccountService::lock() { return Locked(data_mutex_, data_); }

void AccountService::publish(const Locked& locked) {
  sender_.send(build_state(*locked.data_, *parts_.settings, parts_.test_mode));
}

void AccountService::change_credentials(AccountData& data, const std::optional<Credentials>& credentials) {
  bump(data.generation);
  data.cached_id_token.reset();
  data.in_flight.reset();
  data.pending_sign_in.reset();
  data.refresh_token = credentials ? std::optional(credentials->refresh_token) : std::nullopt;
  data.email = credentials ? credentials->email : std::nullopt;
}

void AccountService::run_change_hook() const {
  if (parts_.change_hook) parts_.change_hook();
}

std::expected<void, AccountError> AccountService::apply_sign_in(const Credentials& credentials) {
  {
    std::lock_guard files(file_mutex_);
    if (auto saved = save_credentials(parts_.credentials_path, credentials); !saved) {
      return std::unexpected(saved.error());
    }
    Locked locked = lock();
    change_credentials(locked.data(), credentials);
    publish(locked);
  }
  run_change_hook();
  return {};
}

std::expected<void, AccountError> AccountService::sign_out() {
  {
    std::lock_guard files(file_mutex_);
    std::error_code removed;
    std::filesystem::remove(parts_.credentials_path, removed);
    if (removed) {
      AccountError error = AccountError::io(parts_.credentials_path, removed, removed.message());
      log::write_line("account: sign-out failed: " + error.message());
      return std::unexpected(error);
    }
    Locked locked = lock();
    change_credentials(locked.data(), std::nullopt);
    locked->waitlisted = false;
    locked->invites.reset();
    publish(locked);
  }
  run_change_hook();
  return {};
}

}  // namespace zanvel::account
