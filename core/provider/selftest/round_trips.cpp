#include <array>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "core/provider/dispatch.h"
#include "core/provider/http_glue.h"
#include "core/provider/model_reply.h"
#include "core/provider/selftest/expect.h"
#include "core/provider/selftest/http.h"
#include "core/provider/selftest/mock.h"
#include "core/provider/selftest/provider.h"

namespace zanvel::provider {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kRequestTimeout = 120s;

void say(std::string_view line) { std::fputs((std::string(line) + "\n").c_str(), stdout); }

struct MockBackend {
  std::string_view name;
  ResolvedSettings settings;
  std::string reply;
  selftest_http::CollectedStream streamed;
  bool call_checked;
};

std::array<MockBackend, 3> mock_backends(const std::string& base) {
  return {{
      {"Gemini", selftest::mock_backend(base, ProviderBackend::Gemini, "q-vyd", ""), "gemini-ok",
       {"gemini-stream", ""}, false},
      {"OpenAI", selftest::mock_backend(base, ProviderBackend::OpenAI, "", "q-wj"), "openai-ok",
       {"openai-stream", "open_app"}, true},
      {"Anthropic", selftest::mock_backend(base, ProviderBackend::Anthropic, "", "q-zh"), "anthropic-ok",
       {"anthropic-stream", "open_app"}, true},
  }};
}

GeminiRequest fixture_request() {
  return Json::parse(R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})");
}

// Every back-end is asked even after one failed, so that each failure is reported.
boost::asio::awaitable<bool> one_shot(const ProviderContext& context, const std::array<MockBackend, 3>& backends) {
  selftest::Expectations sent("mock generate");
  selftest::Expectations matched("mock generate");
  for (const MockBackend& backend : backends) {
    auto reply = co_await dispatch::send(kRequestTimeout, context, backend.settings, "gemini-3.5-flash-lite",
                                         fixture_request());
    if (!sent.expect(reply.has_value(), fmt::format("{} failed: {}", backend.name,
                                                    reply ? "" : reply.error().message()))) {
      continue;
    }
    matched.expect_equal(model::content_text(model::first_candidate_content(*reply)), backend.reply,
                         fmt::format("the {} reply text", backend.name));
  }
  if (!sent.passed()) say("provider selftest: mock HTTP generate failed");
  else if (!matched.passed()) say("provider selftest: mock generate mismatch");
  co_return sent.passed() && matched.passed();
}

boost::asio::awaitable<bool> streamed(const ProviderContext& context, const std::array<MockBackend, 3>& backends) {
  selftest::Expectations matched("mock stream");
  for (const MockBackend& backend : backends) {
    auto collected = co_await selftest_http::collect_stream(context, backend.settings, fixture_request());
    if (!collected) {
      selftest::report_failure("mock stream", fmt::format("{} failed: {}", backend.name, collected.error().message()));
      say("provider selftest: mock stream failed");
      co_return false;
    }
    matched.expect_equal(collected->text, backend.streamed.text, fmt::format("the {} streamed text", backend.name));
    if (backend.call_checked) {
      matched.expect_equal(collected->call_name, backend.streamed.call_name,
                           fmt::format("the {} streamed call", backend.name));
    }
  }
  if (!matched.passed()) say("provider selftest: mock stream mismatch");
  co_return matched.passed();
}

std::optional<std::string> configured_mock_url() {
  const char* configured = std::getenv("ZANVEL_PROVIDER_MOCK_URL");
  if (configured == nullptr || *configured == '\0') return std::nullopt;
  std::string base = configured;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

}  // namespace

namespace selftest_http {

boost::asio::awaitable<std::expected<CollectedStream, ProviderError>> collect_stream(ProviderContext context,
                                                                                    ResolvedSettings settings,
                                                                                    GeminiRequest request) {
  http::GenerationStream stream = http::stream_generate(context, settings, "gemini-4-hydrogen", request, kRequestTimeout);
  CollectedStream collected;
  while (auto event = co_await http::next_event(stream)) {
    if (event->is_failure()) co_return std::unexpected(event->error());
    const Json parts = selftest::member_at(event->chunk(), "/candidates/0/content/parts");
    if (!parts.is_array()) continue;
    for (const Json& part : parts) {
      if (!part.is_object()) continue;
      const Json text = selftest::member_at(part, "/text");
      if (text.is_string() && part.value("thought", Json()) != true) collected.text += text.get<std::string>();
      const Json name = selftest::member_at(part, "/functionCall/name");
      if (name.is_string()) collected.call_name = name.get<std::string>();
    }
  }
  co_return collected;
}

}  // namespace selftest_http

namespace selftest {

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

boost::asio::awaitable<bool> check_round_trips(std::filesystem::path home, boost::asio::any_io_executor executor) {
  std::optional<selftest_mock::MockHttpServer> mock;
  std::optional<std::string> base = configured_mock_url();
  if (!base) {
    auto started = selftest_mock::start(executor, selftest_mock::Mode::Provider);
    if (!started) {
      report_failure("mock server", started.error());
      say("provider selftest: failed to start mock HTTP server");
      co_return false;
    }
    mock.emplace(std::move(*started));
    base = "http://127.0.0.1:" + std::to_string(mock->port());
  }
  auto client = http_glue::build_tls_client(executor);
  bool passed = client.has_value();
  if (!client) report_failure("HTTP client", client.error());
  if (passed) {
    const ProviderContext context{home, home, *client, nullptr, executor};
    const auto backends = mock_backends(*base);
    passed = co_await one_shot(context, backends) && co_await streamed(context, backends);
  }
  if (mock) mock->stop();
  if (passed) {
    say("provider selftest: live mock HTTP round-trips PASS (Gemini, OpenAI, Anthropic generate + SSE stream + "
        "tool calls)");
  }
  co_return passed;
}

}  // namespace selftest
}  // namespace zanvel::provider
