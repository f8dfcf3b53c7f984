#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "core/provider/openai/backend.h"
#include "core/provider/selftest/expect.h"
#include "core/provider/selftest/provider.h"
#include "core/util/text.h"

namespace zanvel::provider::selftest {
namespace {

bool offers_web_search(const ResolvedSettings& settings, Expectations& expect) {
  const GeminiRequest search = Json::parse(R"({"tools":[{"googleSearch":{}}]})");
  auto prepared = backend_openai::prepare_request(settings, "gpt-4.1", search, ReplyMode::Whole);
  if (!expect.expect(prepared.has_value(), fmt::format("the web search request was refused: {}",
                                                       prepared ? "" : prepared.error().message()))) {
    return false;
  }
  const Json tools = member_at(prepared->body, "/tools");
  if (tools.is_array()) {
    for (const Json& tool : tools) {
      if (member_at(tool, "/function/name") == "web_search") return true;
    }
  }
  return expect.expect(false, fmt::format("the request's tools {} hold no web_search", tools.dump()));
}

// What an OpenAI store with only its text key offers: voice and computer use through OpenAI.
void expect_openai_flags(const ProviderReadiness& r, Expectations& expect) {
  const bool flags = r.backend == ProviderBackend::OpenAI && r.uses_own_key_ready && r.can_talk &&
                     r.uses_openai_voice && r.can_use_computer_use && r.uses_openai_drive;
  expect.expect(flags, "the readiness is not openai with its own key, voice and computer use through OpenAI: " +
                           debug_string(r));
}

}  // namespace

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
  // The parsed view points into the text, so the text must outlive it.
  const std::string address = base + "/realtime";
  auto parsed = boost::urls::parse_uri(address);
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
  Expectations expect("capability check");
  const ProviderReadiness r1 = store.readiness();
  const auto endpoint = realtime_endpoint(store, "");
  const ResolvedSettings resolved = store.resolved_settings();
  const bool web_search = offers_web_search(resolved, expect);
  expect_openai_flags(r1, expect);
  expect.expect_equal(resolve_model("gpt-5.4-mini", resolved), "gpt-5.4-mini", "the model for gpt-5.4-mini");
  const auto effort = reasoning_effort_for("gpt-4.1");
  expect.expect(!effort, fmt::format("gpt-4.1 has the reasoning effort {:?}", effort.value_or("")));
  expect.expect(is_expected_realtime_endpoint(endpoint),
                endpoint ? fmt::format("the realtime endpoint is {} with {:?}", endpoint->url,
                                       endpoint->authorization.substr(0, 7) + "...")
                         : "no realtime endpoint: " + endpoint.error());
  if (!expect.passed() || !web_search) return false;

  ProviderSettings with_gemini = store.settings();
  with_gemini.gemini_key = "gk00-demo";
  auto saved = store.save(with_gemini);
  expect.expect(saved.has_value(), saved ? "" : saved.error().message);
  const ProviderReadiness r2 = store.readiness();
  expect.expect(r2.can_talk && r2.can_use_computer_use && !r2.uses_openai_voice && !r2.uses_openai_drive,
                "with a Gemini key, voice and computer use still go through OpenAI: " + debug_string(r2));
  return expect.passed();
}

}  // namespace zanvel::provider::selftest
