#include "core/plugins/core_services.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/account/account_service.h"
#include "core/account/addresses.h"
#include "core/desktop/ports.h"
#include "core/plugins/input_actions.h"
#include "core/provider/local_endpoint.h"
#include "core/provider/provider_store.h"
#include "core/runtime/runtime.h"
#include "core/screen/screen_service.h"
#include "core/settings/settings_store.h"
#include "core/subagents/handoff.h"
#include "core/subagents/serve.h"
#include "zanvel/deployment.h"

namespace zanvel::plugins {

namespace core_services {

std::optional<provider::LocalEndpointClaim> local_endpoint(provider::Provider& provider) {
  return provider.with_config([](provider::ProviderConfig& config) { return config.claim; });
}

void clear_provider_endpoint(provider::Provider& provider, const std::string& owner) {
  provider::model::local_endpoint::clear(provider, owner);
}

std::uint32_t capture_width(double max_width) {
  const double width = std::round(std::clamp(std::isnan(max_width) ? 64.0 : max_width, 64.0, 7680.0));
  return static_cast<std::uint32_t>(width);
}

std::uint8_t capture_quality(double quality) {
  const double percent = std::round(std::clamp(std::isnan(quality) ? 0.05 : quality, 0.05, 1.0) * 100);
  return static_cast<std::uint8_t>(percent);
}

Json task_request(const std::string& op, const Json& arguments) {
  Json request = arguments;
  if (request.is_object()) request["op"] = op;
  return request;
}

}  // namespace core_services

namespace {

constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kSignInFirst = "Sign in to Zanvel Cloud first.";

std::string generation_model(const provider::ProviderReadiness& readiness) {
  if (!readiness.uses_openai_drive) return "gemini-4-hydrogen";
  const char* chosen = std::getenv("ZANVEL_DRIVE_MODEL");
  return chosen != nullptr && *chosen != '\0' ? chosen : "gpt-5.4-mini";
}

boost::asio::awaitable<std::expected<Json, std::string>> run_generation(std::shared_ptr<provider::Provider> provider,
                                                                         std::string model, Json request) {
  auto reply = co_await provider::model::generate_collected(std::move(provider), std::move(model), std::move(request));
  if (!reply) co_return std::unexpected(reply.error().message());
  co_return std::move(*reply);
}

subagents::handoff::HandOffArgs handoff_args(const HandoffRequest& request) {
  subagents::handoff::HandOffArgs args;
  args.goal = request.goal;
  args.folder = request.folder;
  args.agent = request.agent;
  args.runner = request.runner;
  return args;
}

}  // namespace

CoreServices::CoreServices(runtime::Runtime& runtime, CoreServiceParts parts)
    : runtime_(runtime), parts_(std::move(parts)) {}

HostResult<std::string> CoreServices::capture_screen(double max_width, double quality) {
  if (!parts_.screen) return std::unexpected(kNoCapture);
  auto shot = parts_.screen->capture_screenshot(core_services::capture_width(max_width),
                                                core_services::capture_quality(quality));
  if (!shot) return std::unexpected(shot.error().message);
  return std::string(shot->begin(), shot->end());
}

HostResult<void> CoreServices::settle_screen() {
  if (!parts_.screen) return {};
  auto wait = parts_.screen->wait_until_settled(runtime_, std::chrono::milliseconds(500));
  runtime_.block_on(std::move(wait));
  return {};
}

HostResult<Json> CoreServices::perform_input_action(const std::string& name, const Json& arguments) {
  return plugins::perform_input_action({.pointer = parts_.pointer.get(), .screen = parts_.screen.get()}, name,
                                       arguments);
}

HostResult<ProviderInfo> CoreServices::provider_info() {
  if (!parts_.provider) return std::unexpected(kNoProviderInfo);
  const provider::ProviderReadiness readiness = parts_.provider->readiness();
  return ProviderInfo{readiness.is_ready, readiness.uses_local, readiness.uses_openai_drive};
}

HostResult<Json> CoreServices::generate(const Json& request) {
  if (!parts_.provider) return std::unexpected(kNoGeneration);
  auto work = run_generation(parts_.provider, generation_model(parts_.provider->readiness()), request);
  auto task = std::make_shared<GenerationTask>(runtime::spawn(runtime_.executor(), std::move(work)));
  {
    std::lock_guard lock(generation_mutex_);
    generation_ = task;
  }
  auto outcome = runtime_.block_on(task->join());
  {
    std::lock_guard lock(generation_mutex_);
    if (generation_ == task) generation_.reset();
  }
  if (!outcome) {
    return std::unexpected(outcome.error().kind == runtime::TaskError::Aborted ? std::string(kCancelled)
                                                                               : outcome.error().message);
  }
  return std::move(*outcome);
}

void CoreServices::cancel_generation() {
  std::shared_ptr<GenerationTask> running;
  {
    std::lock_guard lock(generation_mutex_);
    running = std::exchange(generation_, nullptr);
  }
  if (running) running->abort();
}

HostResult<void> CoreServices::say(const std::string& text) {
  if (parts_.speech) parts_.speech(text);
  return {};
}

HostResult<void> CoreServices::voice_status(const std::string& text) {
  if (parts_.voice_status) parts_.voice_status(text);
  return {};
}

HostResult<Json> CoreServices::claim_local_endpoint(const std::string& owner, const Json& arguments) {
  if (!parts_.provider) return std::unexpected(kNoEndpoint);
  return provider::model::local_endpoint::claim(*parts_.provider, arguments, owner);
}

void CoreServices::release_local_endpoint(const std::string& owner) {
  if (parts_.provider) core_services::clear_provider_endpoint(*parts_.provider, owner);
}

HostResult<Json> CoreServices::run_task_op(const std::string& op, const Json& arguments) {
  if (!parts_.desk) return std::unexpected(kNoTasks);
  return runtime_.block_on(subagents::serve::run(parts_.desk, core_services::task_request(op, arguments)));
}

HostResult<Json> CoreServices::hand_off(const HandoffRequest& request) {
  if (!parts_.desk) return std::unexpected(kNoHandoff);
  return runtime_.block_on(subagents::handoff::hand_off(handoff_args(request), parts_.desk));
}

// The token goes only to an address that passes the service check: https, or http on loopback.
HostResult<GatewayLease> CoreServices::gateway_lease() {
  if (!parts_.account || !parts_.account_settings) return std::unexpected(kNoAccount);
  auto gateway = account::url_or_default(*parts_.account_settings, "gatewayURL", deployment::kGatewayUrl);
  if (!gateway) return std::unexpected(kSignInFirst);
  auto token = runtime_.block_on(parts_.account->id_token());
  if (!token) return std::unexpected(kSignInFirst);
  return GatewayLease{std::string(gateway->buffer()), std::move(*token)};
}

void CoreServices::note(const std::string& text) {
  if (parts_.notes) parts_.notes(text);
}

}  // namespace zanvel::plugins
