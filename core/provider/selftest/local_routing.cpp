#include <cstdio>

#include <fmt/format.h>

#include "core/json/writer.h"
#include "core/provider/dispatch.h"
#include "core/provider/local_endpoint.h"
#include "core/provider/model_reply.h"
#include "core/provider/selftest/http.h"
#include "core/provider/selftest/mock.h"
#include "core/runtime/runtime.h"

namespace zanvel::provider::selftest_http {
namespace {

constexpr std::string_view kOwner = "selftest-lease";
GeminiRequest text_request() { return Json::parse(R"({"contents":[{"parts":[{"text":"ping"}],"role":"user"}]})"); }

GeminiRequest vision_request() {
  return Json::parse(R"({"contents":[{"parts":[{"inlineData":{"data":"AA==","mimeType":"image/jpeg"}}],"role":"user"}]})");
}

bool local_mode_shown(const ProviderReadiness& r) {
  return r.uses_local && r.uses_speech_session && r.can_talk && !r.can_use_computer_use;
}

boost::asio::awaitable<bool> run_steps(std::shared_ptr<Provider> store, const std::string& base) {
  Json refused = model::local_endpoint::claim(*store, {{"url", "https://docs.example.org/v1"}, {"model", "no"}}, kOwner);
  if (!refused.is_object() || !refused.contains("error")) {
    say("local-routing: https endpoint was not rejected");
    co_return false;
  }
  Json registered = model::local_endpoint::claim(
      *store, {{"url", base + "/text"}, {"model", "text"}, {"visionURL", base + "/vision"}, {"visionModel", "vision"}},
      kOwner);
  if (registered != Json::object()) {
    say("local-routing: register failed: " + json::write_compact(registered));
    co_return false;
  }
  if (ProviderReadiness readiness = store->readiness(); !local_mode_shown(readiness)) {
    say("local-routing: readiness mismatch: " + debug_string(readiness));
    co_return false;
  }
  if (!co_await check_local_route(store, text_request(), "text")) co_return false;
  if (!co_await check_local_route(store, vision_request(), "vision")) co_return false;
  Json released = model::local_endpoint::claim(*store, Json::object(), kOwner);
  if (released != Json::object() || store->readiness().uses_local) {
    say("local-routing: clear endpoint failed");
    co_return false;
  }
  auto reply = co_await model::generate(kTimeLimit, store, "gemini-4-hydrogen", text_request());
  if (!reply) {
    say("local-routing: restored generate failed: " + reply.error().message());
    co_return false;
  }
  if (model::content_text(model::first_candidate_content(*reply)) != "saved") {
    say("local-routing: restored reply mismatch");
    co_return false;
  }
  say("local-routing: generate + SSE text/vision, markup tools, and previous authenticated backend PASS");
  co_return true;
}

}  // namespace

boost::asio::awaitable<bool> local_routing(::zanvel::selftest::SelftestContext context) {
  auto executor = context.runtime->executor();
  auto mock = selftest_mock::start(executor, selftest_mock::Mode::LocalEndpoint);
  if (!mock) {
    say("local-routing: failed to start mock HTTP server");
    co_return false;
  }
  std::string base = fmt::format("http://127.0.0.1:{}", mock->port());
  bool passed = false;
  if (auto folder = ScratchFolder::create(context.home)) {
    auto store = open_store(folder->path() / "provider.json", folder->path(), std::nullopt, executor);
    if (!store) {
      say("local-routing: Provider::new failed: " + store.error());
    } else {
      ProviderSettings saved{.backend = ProviderBackend::Custom, .text_key = "vendrox-pim",
                             .base_url = base + "/saved", .chat_model = "saved"};
      (void)(*store)->save(saved);
      passed = co_await run_steps(*store, base);
    }
  }
  mock->stop();
  co_return passed;
}

}  // namespace zanvel::provider::selftest_http
