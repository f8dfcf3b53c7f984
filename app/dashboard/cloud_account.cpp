#include "app/dashboard/account_page.h"
#include "core/account/account_service.h"
#include "core/account/gateway_request.h"
#include "core/cloud_context/cloud_context.h"
#include "core/settings/settings_store.h"

namespace zanvel::dashboard {
namespace {

std::string not_signed_in() { return account::AccountError(account::AccountErrorKind::NotSignedIn).message(); }

}  // namespace

boost::asio::awaitable<commands::CommandResult> send_invite(std::shared_ptr<DashboardState> dash, std::string email) {
  if (!dash->account) co_return std::unexpected(not_signed_in());
  auto sent = co_await account::send_invite(*dash->account, std::move(email));
  if (!sent) co_return std::unexpected(sent.error().message());
  co_return account_view(*dash);
}

boost::asio::awaitable<commands::CommandResult> check_access(std::shared_ptr<DashboardState> dash) {
  if (!dash->account) co_return std::unexpected(not_signed_in());
  auto checked = co_await account::check_access(*dash->account);
  if (!checked) co_return std::unexpected(checked.error().message());
  dash->provider->with_config([](auto&) {});
  co_return account_view(*dash);
}

boost::asio::awaitable<commands::CommandResult> create_token(std::shared_ptr<DashboardState> dash, std::string name,
                                                             bool write) {
  cloud_context::SharedCloudContext::Lease store = co_await dash->cloud_context->hold();
  if (!store->account) co_return std::unexpected(not_signed_in());
  auto token = co_await store->create_token(std::move(name), write);
  if (!token) co_return std::unexpected(token.error().message());
  co_return nlohmann::ordered_json(std::move(*token));
}

boost::asio::awaitable<commands::CommandResult> set_cloud_context(std::shared_ptr<DashboardState> dash,
                                                                  std::optional<bool> enabled,
                                                                  std::optional<bool> relay_automatic) {
  settings::SettingsStore& settings = *dash->settings;
  if (relay_automatic) {
    if (auto written = settings.set("relayAutomatic", *relay_automatic); !written) {
      co_return std::unexpected(written.error().message());
    }
  }
  if (!enabled) co_return account_view(*dash);
  if (!*enabled) {
    std::optional<std::string> failure;
    {
      cloud_context::SharedCloudContext::Lease store = co_await dash->cloud_context->hold();
      if (!store->account) {
        failure = not_signed_in();
      } else if (auto erased = co_await store->erase(); !erased) {
        failure = erased.error().message();
      }
    }
    // The context stays on while its copy in the cloud or on disk is not erased.
    if (failure) co_return account_view(*dash, std::move(failure));
  }
  if (auto written = settings.set("cloudContextEnabled", *enabled); !written) {
    co_return std::unexpected(written.error().message());
  }
  co_return account_view(*dash);
}

}  // namespace zanvel::dashboard
