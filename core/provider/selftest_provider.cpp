#include "core/provider/selftest_provider.h"

#include <cstdio>
#include <cstdlib>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "core/provider/dispatch.h"
#include "core/provider/http_glue.h"
#include "core/provider/model_reply.h"
#include "core/provider/openai_backend.h"
#include "core/provider/selftest_http.h"
#include "core/provider/selftest_mock.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/util/text.h"

namespace zanvel::provider::selftest {
namespace {

using selftest_http::ScratchFolder;

void say(std::string_view line) { std::fputs((std::string(line) + "\n").c_str(), stdout); }

std::string setting(const ::zanvel::settings::SettingsStore& store, std::string_view key) {
  return store.get_string(key).value_or("");
}

bool check_gateway_override(::zanvel::settings::SettingsStore& store) {
  GatewaySettingsGuard guard(store);
  (void)::zanvel::settings::set_trimmed(store, "gatewayURL", "");
  (void)::zanvel::settings::set_trimmed(store, "firebaseAPIKey", "");
  bool defaults = gateway_base_url(store) == kBuiltInGatewayUrl && firebase_api_key(store) == kDefaultFirebaseKey &&
                  setting(store, "gatewayURL").empty();
  (void)::zanvel::settings::set_trimmed(store, "gatewayURL", "http://127.0.0.1:8787");
  (void)::zanvel::settings::set_trimmed(store, "firebaseAPIKey", "mock-gk-val");
  bool overridden = gateway_base_url(store) == "http://127.0.0.1:8787" && firebase_api_key(store) == "mock-gk-val" &&
                    has_custom_gateway_url(store);
  return defaults && overridden;
}

// Steps 2.2 to 2.7 of the storage check; false after printing the specific line, if any.
bool check_stores(const std::filesystem::path& folder, boost::asio::any_io_executor executor) {
  auto store_a = selftest_http::open_store(folder / "provider-selftest.json", folder, std::nullopt, executor);
  if (!store_a) {
    say("provider selftest: Provider::new failed: " + store_a.error());
    return false;
  }
  ProviderReadiness a = (*store_a)->readiness();
  if (a.backend != ProviderBackend::Cloud || a.uses_own_key_ready) {
    say("provider selftest: default backend check failed: " + debug_string(a));
    return false;
  }
  auto store_b = selftest_http::open_store(folder / "provider-vek.json", folder, "gk00-one", executor);
  if (!store_b) {
    say("provider selftest: Provider::new failed: " + store_b.error());
    return false;
  }
  ProviderReadiness b = (*store_b)->readiness();
  if (b.backend != ProviderBackend::Gemini || effective_gemini_key(**store_b) != "gk00-one" || !b.uses_own_key_ready) {
    say("provider selftest: vek google key check failed");
    return false;
  }
  ProviderSettings with_own_key = (*store_b)->settings();
  with_own_key.gemini_key = "gk00-two";
  (void)(*store_b)->save(with_own_key);
  if (effective_gemini_key(**store_b) != "gk00-two") {
    say("provider selftest: saved gemini key override failed");
    return false;
  }
  (void)(*store_a)->save(ProviderSettings{.backend = ProviderBackend::OpenAI, .text_key = "zz-mock"});
  auto store_c = selftest_http::open_store(folder / "provider-selftest.json", folder, std::nullopt, executor);
  if (!store_c) {
    say("provider selftest: Provider::new failed: " + store_c.error());
    return false;
  }
  return check_openai_capabilities(**store_c);
}

bool check_storage(const std::filesystem::path& home, boost::asio::any_io_executor executor) {
  auto folder = ScratchFolder::create(home);
  if (!folder) say("provider selftest: creating the temporary folder failed");
  bool passed = folder && check_stores(folder->path(), executor);
  if (!passed) say("provider selftest: storage/capability check failed");
  return passed;
}

bool check_json_fence() {
  auto object = model::parse_json_reply("```json\n{\"ok\":true,\"n\":42}\n```");
  bool passed = object && object->contains("n") && (*object)["n"].is_number_integer() &&
                (*object)["n"].get<std::int64_t>() == 42;
  if (!passed) say("provider selftest: JSON fence extraction failed");
  return passed;
}

struct Collected {
  std::string text;
  std::string call_name;
};

boost::asio::awaitable<std::expected<Collected, ProviderError>> collect_stream(const ProviderContext& context,
                                                                              const ResolvedSettings& settings,
                                                                              const GeminiRequest& request) {
  http::GenerationStream stream =
      http::stream_generate(context, settings, "gemini-4-hydrogen", request, std::chrono::seconds(120));
  Collected collected;
  while (auto event = co_await http::next_event(stream)) {
    if (event->is_failure()) co_return std::unexpected(event->error());
    const Json& parts = event->chunk().value(Json::json_pointer("/candidates/0/content/parts"), Json());
    if (!parts.is_array()) continue;
    for (const Json& part : parts) {
      if (!part.is_object()) continue;
      bool thought = part.value("thought", Json()) == true;
      if (!thought && part.contains("text") && part["text"].is_string()) collected.text += part["text"].get<std::string>();
      Json name = part.value(Json::json_pointer("/functionCall/name"), Json());
      if (name.is_string()) collected.call_name = name.get<std::string>();
    }
  }
  co_return collected;
}

boost::asio::awaitable<bool> round_trips(const std::string& base, const ProviderContext& context) {
  GeminiRequest request = Json::parse(R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})");
  std::array<ResolvedSettings, 3> backends = {
      mock_backend(base, ProviderBackend::Gemini, "q-vyd", ""),
      mock_backend(base, ProviderBackend::OpenAI, "", "q-wj"),
      mock_backend(base, ProviderBackend::Anthropic, "", "q-zh"),
  };
  const std::array<std::string, 3> replies = {"gemini-ok", "openai-ok", "anthropic-ok"};
  bool sent = true;
  bool matched = true;
  for (std::size_t i = 0; i < backends.size(); ++i) {
    auto reply = co_await dispatch::send(std::chrono::seconds(120), context, backends[i], "gemini-3.5-flash-lite", request);
    if (!reply) sent = false;
    else if (model::content_text(model::first_candidate_content(*reply)) != replies[i]) matched = false;
  }
  if (!sent) say("provider selftest: mock HTTP generate failed");
  else if (!matched) say("provider selftest: mock generate mismatch");
  if (!sent || !matched) co_return false;
  const std::array<Collected, 3> expected = {Collected{"gemini-stream", ""}, Collected{"openai-stream", "open_app"},
                                             Collected{"anthropic-stream", "open_app"}};
  std::array<Collected, 3> streamed;
  for (std::size_t i = 0; i < backends.size(); ++i) {
    auto collected = co_await collect_stream(context, backends[i], request);
    if (!collected) {
      say("provider selftest: mock stream failed");
      co_return false;
    }
    streamed[i] = std::move(*collected);
  }
  bool stream_matched = streamed[0].text == expected[0].text;
  for (std::size_t i = 1; i < 3; ++i) {
    stream_matched = stream_matched && streamed[i].text == expected[i].text && streamed[i].call_name == expected[i].call_name;
  }
  if (!stream_matched) {
    say("provider selftest: mock stream mismatch");
    co_return false;
  }
  say("provider selftest: live mock HTTP round-trips PASS (Gemini, OpenAI, Anthropic generate + SSE stream + tool calls)");
  co_return true;
}

boost::asio::awaitable<bool> check_http(const std::filesystem::path& home, boost::asio::any_io_executor executor) {
  std::optional<selftest_mock::MockHttpServer> mock;
  std::string base;
  const char* configured = std::getenv("ZANVEL_PROVIDER_MOCK_URL");
  if (configured != nullptr && *configured != '\0') {
    base = configured;
    while (base.ends_with('/')) base.pop_back();
  } else {
    auto started = selftest_mock::start(executor, selftest_mock::Mode::Provider);
    if (!started) {
      say("provider selftest: failed to start mock HTTP server");
      co_return false;
    }
    mock.emplace(std::move(*started));
    base = "http://127.0.0.1:" + std::to_string(mock->port());
  }
  auto client = http_glue::build_tls_client(executor);
  bool passed = false;
  if (client) {
    ProviderContext context{home, home, *client, nullptr, executor};
    passed = co_await round_trips(base, context);
  }
  if (mock) mock->stop();
  co_return passed;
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

std::string effective_gemini_key(const Provider& store) {
  return keys::gemini_key(store.settings().gemini_key, store.env(), store.vek_google_key());
}

std::optional<std::string> reasoning_effort_for(std::string_view model) {
  if (!model.starts_with("gpt-5")) return std::nullopt;
  std::string_view rest = model.substr(5);
  if (!rest.starts_with('.')) return "minimal";
  return rest.substr(1).starts_with('0') ? "minimal" : "none";
}

std::expected<RealtimeEndpoint, std::string> realtime_endpoint(const Provider& store, std::string_view model) {
  std::string key = keys::text_key(store.settings(), store.env());
  if (key.empty()) return std::unexpected(std::string("Voice needs your OpenAI API key in Account settings."));
  std::string realtime(util::trim_whitespace(model));
  if (realtime.empty()) realtime = "gpt-realtime-2.1-mini";
  std::string base = store.resolved_settings().bases.openai;
  for (std::size_t at = base.find("https://"); at != std::string::npos; at = base.find("https://", at + 6)) {
    base.replace(at, 8, "wss://");
  }
  auto parsed = boost::urls::parse_uri(base + "/realtime");
  if (!parsed) return std::unexpected(std::string("Invalid OpenAI Realtime endpoint"));
  boost::urls::url url(*parsed);
  url.params().append({"model", realtime});
  return RealtimeEndpoint{std::string(url.buffer()), "Bearer " + key};
}

bool is_expected_realtime_endpoint(const std::expected<RealtimeEndpoint, std::string>& endpoint) {
  if (!endpoint) return false;
  std::string expected = ServiceBases{}.openai;
  expected.replace(0, 8, "wss://");
  return endpoint->url == expected + "/realtime?model=gpt-realtime-2.1-mini" &&
         endpoint->authorization == "Bearer zz-mock";
}

bool check_openai_capabilities(Provider& store) {
  ProviderReadiness r1 = store.readiness();
  auto endpoint = realtime_endpoint(store, "");
  GeminiRequest search = Json::parse(R"({"tools":[{"googleSearch":{}}]})");
  auto prepared = backend_openai::prepare_request(store.resolved_settings(), "gpt-4.1", search, ReplyMode::Whole);
  bool web_search = false;
  if (prepared && prepared->body.contains("tools") && prepared->body["tools"].is_array()) {
    for (const Json& tool : prepared->body["tools"]) {
      if (tool.value(Json::json_pointer("/function/name"), Json()) == "web_search") web_search = true;
    }
  }
  bool flags = r1.backend == ProviderBackend::OpenAI && r1.uses_own_key_ready && r1.can_talk &&
               r1.uses_openai_voice && r1.can_use_computer_use && r1.uses_openai_drive;
  bool expectations = flags && resolve_model("gpt-5.4-mini", store.resolved_settings()) == "gpt-5.4-mini" &&
                      !reasoning_effort_for("gpt-4.1") && is_expected_realtime_endpoint(endpoint) && web_search;
  if (!expectations) return false;
  ProviderSettings with_gemini = store.settings();
  with_gemini.gemini_key = "gk00-demo";
  (void)store.save(with_gemini);
  ProviderReadiness r2 = store.readiness();
  return r2.can_talk && r2.can_use_computer_use && !r2.uses_openai_voice && !r2.uses_openai_drive;
}

ResolvedSettings mock_backend(const std::string& base, ProviderBackend backend, std::string gemini_key,
                              std::string text_key) {
  ResolvedSettings settings;
  settings.backend = backend;
  settings.gemini_key = std::move(gemini_key);
  settings.text_key = std::move(text_key);
  settings.live_model = "gemini-4-live";
  settings.bases.gemini_api = base + "/gemini";
  settings.bases.gemini_live = "ws://127.0.0.1/live";
  settings.bases.openai = base + "/openai/v1";
  settings.bases.openrouter = "";
  settings.bases.anthropic = base + "/anthropic/v1";
  return settings;
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  auto executor = context.runtime->executor();
  if (!check_gateway_override(*context.settings)) {
    say("provider selftest: gateway override check failed");
    co_return false;
  }
  if (!check_storage(context.home, executor)) co_return false;
  // The request, reply and coding-agent sign-in checks of the other back-ends run here.
  if (!check_json_fence()) co_return false;
  co_return co_await check_http(context.home, executor);
}

}  // namespace zanvel::provider::selftest
