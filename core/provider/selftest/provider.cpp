#include "core/provider/selftest/provider.h"

#include <cstdio>

#include <fmt/format.h>

#include "core/provider/model_reply.h"
#include "core/provider/selftest/expect.h"
#include "core/provider/selftest/http.h"
#include "core/provider/selftest/vek.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"

namespace zanvel::provider::selftest {
namespace {

using selftest_http::ScratchFolder;

void say(std::string_view line) { std::fputs((std::string(line) + "\n").c_str(), stdout); }

std::string setting(const ::zanvel::settings::SettingsStore& store, std::string_view key) {
  return store.get_string(key).value_or("");
}

bool check_gateway_override(::zanvel::settings::SettingsStore& store) {
  Expectations expect("gateway override");
  GatewaySettingsGuard guard(store);
  (void)::zanvel::settings::set_trimmed(store, "gatewayURL", "");
  (void)::zanvel::settings::set_trimmed(store, "firebaseAPIKey", "");
  expect.expect(gateway_base_url(store) == kBuiltInGatewayUrl,
                fmt::format("the cleared gateway address is {:?}", gateway_base_url(store)));
  expect.expect(firebase_api_key(store) == kDefaultFirebaseKey, "the cleared sign-in key is not the built-in one");
  expect.expect(setting(store, "gatewayURL").empty(), "gatewayURL is still set after clearing it");
  (void)::zanvel::settings::set_trimmed(store, "gatewayURL", "http://127.0.0.1:8787");
  (void)::zanvel::settings::set_trimmed(store, "firebaseAPIKey", "mock-gk-val");
  expect.expect_equal(gateway_base_url(store), "http://127.0.0.1:8787", "the overridden gateway address");
  expect.expect_equal(firebase_api_key(store), "mock-gk-val", "the overridden sign-in key");
  expect.expect(has_custom_gateway_url(store), "the overridden gateway does not count as custom");
  return expect.passed();
}

std::shared_ptr<Provider> open_fixture_store(const std::filesystem::path& folder, std::string_view file,
                                             std::optional<std::string> vek_google_key,
                                             boost::asio::any_io_executor executor) {
  auto store = selftest_http::open_store(folder / file, folder, std::move(vek_google_key), std::move(executor));
  if (store) return *store;
  say("provider selftest: Provider::new failed: " + store.error());
  return nullptr;
}

void save_into(Provider& store, const ProviderSettings& settings, std::string_view file) {
  if (auto saved = store.save(settings); !saved) {
    report_failure("storage check", fmt::format("saving {} failed: {}", file, saved.error().message));
  }
}

// The first two storage checks: a store without a file is the cloud back-end with no key of its
// own, and a store given vek's google key is Gemini with that key until a saved key overrides it.
// False after printing the specific line.
bool check_default_and_vek_stores(Provider& default_store, Provider& vek_store) {
  const ProviderReadiness a = default_store.readiness();
  if (a.backend != ProviderBackend::Cloud || a.uses_own_key_ready) {
    say("provider selftest: default backend check failed: " + debug_string(a));
    return false;
  }
  const ProviderReadiness b = vek_store.readiness();
  Expectations vek("vek google key");
  vek.expect(b.backend == ProviderBackend::Gemini && b.uses_own_key_ready,
             "the store is not gemini with its own key: " + debug_string(b));
  vek.expect_equal(effective_gemini_key(vek_store), "gk00-one", "the effective Gemini key");
  if (!vek.passed()) {
    say("provider selftest: vek google key check failed");
    return false;
  }
  ProviderSettings with_own_key = vek_store.settings();
  with_own_key.gemini_key = "gk00-two";
  save_into(vek_store, with_own_key, "provider-vek.json");
  if (!Expectations("saved gemini key").expect_equal(effective_gemini_key(vek_store), "gk00-two",
                                                     "the effective Gemini key after saving one")) {
    say("provider selftest: saved gemini key override failed");
    return false;
  }
  return true;
}

bool check_stores(const std::filesystem::path& folder, boost::asio::any_io_executor executor) {
  auto default_store = open_fixture_store(folder, "provider-selftest.json", std::nullopt, executor);
  auto vek_store = default_store ? open_fixture_store(folder, "provider-vek.json", "gk00-one", executor) : nullptr;
  if (!vek_store || !check_default_and_vek_stores(*default_store, *vek_store)) return false;
  save_into(*default_store, ProviderSettings{.backend = ProviderBackend::OpenAI, .text_key = "zz-mock"},
            "provider-selftest.json");
  auto openai_store = open_fixture_store(folder, "provider-selftest.json", std::nullopt, executor);
  return openai_store && check_openai_capabilities(*openai_store);
}

bool check_storage(const std::filesystem::path& home, boost::asio::any_io_executor executor) {
  auto folder = ScratchFolder::create(home);
  if (!folder) say("provider selftest: creating the temporary folder failed");
  const bool passed = folder && check_stores(folder->path(), std::move(executor));
  if (!passed) say("provider selftest: storage/capability check failed");
  return passed;
}

bool check_json_fence() {
  const auto object = model::parse_json_reply("```json\n{\"ok\":true,\"n\":42}\n```");
  Expectations expect("JSON fence");
  const Json n = object ? member_at(*object, "/n") : Json();
  const bool passed =
      expect.expect(n.is_number_integer() && n.get<std::int64_t>() == 42,
                    object ? fmt::format("the fenced reply read as {}", object->dump()) : "the fenced reply did not read");
  if (!passed) say("provider selftest: JSON fence extraction failed");
  return passed;
}

// The translation and coding-agent fixture checks, in order, each with its own line.
bool check_fixtures() {
  if (!check_request_translation()) {
    say("provider selftest: request translation check failed");
    return false;
  }
  if (!check_reply_translation()) {
    say("provider selftest: response translation check failed");
    return false;
  }
  if (!selftest_vek::check_chatgpt_fixtures() || !selftest_vek::check_chatgpt_renewal()) {
    say("provider selftest: ChatGPT fixture check failed");
    return false;
  }
  if (!check_claude_fixtures()) {
    say("provider selftest: Claude fixture check failed");
    return false;
  }
  return true;
}

}  // namespace

std::string gateway_base_url(const ::zanvel::settings::SettingsStore& store) {
  std::string url = setting(store, "gatewayURL");
  if (url.empty()) url = kBuiltInGatewayUrl;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

std::string firebase_api_key(const ::zanvel::settings::SettingsStore& store) {
  std::string key = setting(store, "firebaseAPIKey");
  return key.empty() ? std::string(kDefaultFirebaseKey) : key;
}

bool has_custom_gateway_url(const ::zanvel::settings::SettingsStore& store) {
  std::string url = setting(store, "gatewayURL");
  while (url.ends_with('/')) url.pop_back();
  return !url.empty() && url != kBuiltInGatewayUrl;
}

GatewaySettingsGuard::GatewaySettingsGuard(::zanvel::settings::SettingsStore& store)
    : settings_(store), gateway_url_(setting(store, "gatewayURL")), firebase_key_(setting(store, "firebaseAPIKey")) {}

GatewaySettingsGuard::~GatewaySettingsGuard() {
  (void)::zanvel::settings::set_trimmed(settings_, "gatewayURL", gateway_url_);
  (void)::zanvel::settings::set_trimmed(settings_, "firebaseAPIKey", firebase_key_);
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  auto executor = context.runtime->executor();
  if (!check_gateway_override(*context.settings)) {
    say("provider selftest: gateway override check failed");
    co_return false;
  }
  if (!check_storage(context.home, executor) || !check_fixtures() || !check_json_fence()) co_return false;
  co_return co_await check_round_trips(context.home, executor);
}

}  // namespace zanvel::provider::selftest
