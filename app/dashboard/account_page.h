// The account page: the model back-end with its keys (never sent whole to the page), the cloud
// sign-in, the gateway settings, the cloud context and the invitations, and the commands that
// change the provider settings, test them, sign in and out and store a custom gateway.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "core/json/describe.h"

namespace zanvel::dashboard {

// The fields of the provider settings that one update replaces; absent ones stay.
struct ProviderUpdatePayload {
  std::optional<std::string> backend;
  std::optional<std::string> gemini_key;
  std::optional<std::string> text_key;
  std::optional<std::string> base_url;
  std::optional<std::string> chat_model;
  std::optional<std::string> fast_model;
  std::optional<std::string> live_model;
};

constexpr auto describe_json(json::Tag<ProviderUpdatePayload>) {
  return json::record("ProviderUpdatePayload", json::field("backend", &ProviderUpdatePayload::backend),
                      json::field("geminiKey", &ProviderUpdatePayload::gemini_key),
                      json::field("textKey", &ProviderUpdatePayload::text_key),
                      json::field("baseUrl", &ProviderUpdatePayload::base_url),
                      json::field("chatModel", &ProviderUpdatePayload::chat_model),
                      json::field("fastModel", &ProviderUpdatePayload::fast_model),
                      json::field("liveModel", &ProviderUpdatePayload::live_model));
}

// What the page may show of a stored key: "" for none, "••••" and the last four characters, or
// "••••" alone for a key too short to show any of it.
std::string masked_key(std::string_view key);

// AccountView, the account page's record, with the 31 keys in their order; `cloud_failure` is why
// cloud context could not be turned off, when it could not.
nlohmann::ordered_json account_view(const DashboardState& dash, std::optional<std::string> cloud_failure = std::nullopt);

// The payload applied over the stored provider settings; an unknown back-end name is ignored.
commands::CommandResult update_provider(const DashboardState& dash, const ProviderUpdatePayload& payload);

// The cloud test's sentence for the gateway's "access" reply; a body that is no JSON is an error.
commands::CommandResult access_answer(std::string_view body);

// "Connected (<fast model>)" or "Connected to Zanvel Cloud" / "Signed in (waitlisted)".
boost::asio::awaitable<commands::CommandResult> test_provider(std::shared_ptr<DashboardState> dash);

// Trims both, checks the gateway address, stores both (empty removes), republishes the account.
commands::CommandResult save_gateway(const DashboardState& dash, const std::string& gateway_url,
                                     const std::string& firebase_api_key);

// Signs out through the account service, then refreshes the provider readiness.
commands::CommandResult sign_out(const DashboardState& dash);

// Sends an invitation through the gateway; the account keeps the invitation state it answers.
boost::asio::awaitable<commands::CommandResult> send_invite(std::shared_ptr<DashboardState> dash, std::string email);

// Asks the gateway about access, then refreshes the provider readiness.
boost::asio::awaitable<commands::CommandResult> check_access(std::shared_ptr<DashboardState> dash);

// A new context access token, as a JSON string, made while holding the cloud context.
boost::asio::awaitable<commands::CommandResult> create_token(std::shared_ptr<DashboardState> dash, std::string name,
                                                             bool write);

// Stores "relayAutomatic", then turns cloud context on, or off only after the account's context
// and its local files are erased: a failed erase leaves it on and shows why in "cloudFailure".
boost::asio::awaitable<commands::CommandResult> set_cloud_context(std::shared_ptr<DashboardState> dash,
                                                                  std::optional<bool> enabled,
                                                                  std::optional<bool> relay_automatic);

}  // namespace zanvel::dashboard
