// The "provider" self-test: gateway settings defaults and overrides, provider store storage and
// capabilities, the request and reply translations, the coding-agent sign-in fixtures, the JSON
// fence reading, and one-shot and streamed round trips with tool calls against the provider mock
// server. A failing check prints its line on standard output and why on standard error. Runs as
// one task on the self-test's runtime.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_store.h"
#include "core/selftest/context.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::provider::selftest {

// The product's own gateway and the sign-in service key used when no setting names others.
inline constexpr std::string_view kBuiltInGatewayUrl = "https://gateway.zanvel.app";
inline constexpr std::string_view kDefaultFirebaseKey = "Ktr8Wq2ZmPx4Lb9Nvc7Hs3Dy6Jf1Gu5Ro0Tn-Ae";

// "gatewayURL" without trailing "/", else the built-in gateway.
std::string gateway_base_url(const ::zanvel::settings::SettingsStore& settings);
// "firebaseAPIKey" when set and not empty, else the built-in key.
std::string firebase_api_key(const ::zanvel::settings::SettingsStore& settings);
bool has_custom_gateway_url(const ::zanvel::settings::SettingsStore& settings);

// Restores "gatewayURL" and "firebaseAPIKey" to the values they had when it was made.
class GatewaySettingsGuard {
 public:
  explicit GatewaySettingsGuard(::zanvel::settings::SettingsStore& settings);
  GatewaySettingsGuard(const GatewaySettingsGuard&) = delete;
  GatewaySettingsGuard& operator=(const GatewaySettingsGuard&) = delete;
  ~GatewaySettingsGuard();

 private:
  ::zanvel::settings::SettingsStore& settings_;
  std::string gateway_url_;
  std::string firebase_key_;
};

// The Gemini key the store would use.
std::string effective_gemini_key(const Provider& store);

// The default reasoning effort word of a model id, or none.
std::optional<std::string> reasoning_effort_for(std::string_view model);

struct RealtimeEndpoint {
  std::string url;
  std::string authorization;
};
std::expected<RealtimeEndpoint, std::string> realtime_endpoint(const Provider& store, std::string_view model);
bool is_expected_realtime_endpoint(const std::expected<RealtimeEndpoint, std::string>& endpoint);

// Every expectation of an OpenAI-configured store; saves a Gemini key into it at the end.
bool check_openai_capabilities(Provider& store);

// The mock back-end records of the HTTP round trips.
ResolvedSettings mock_backend(const std::string& base, ProviderBackend backend, std::string gemini_key,
                              std::string text_key);

// One-shot and streamed requests to the Gemini, OpenAI and Anthropic mock back-ends, at
// ZANVEL_PROVIDER_MOCK_URL when set, else at a provider mock started for the run.
boost::asio::awaitable<bool> check_round_trips(std::filesystem::path home, boost::asio::any_io_executor executor);

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::provider::selftest
