#include "app/onboarding/hello.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/onboarding/bridge.h"
#include "core/onboarding/apply.h"
#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"

namespace zanvel::onboarding_actions {

boost::asio::awaitable<std::expected<std::string, std::string>> ask_hello(std::shared_ptr<provider::Provider> provider,
                                                                          std::string typed) {
  using Json = nlohmann::json;
  Json body = {{"systemInstruction", {{"parts", Json::array({{{"text", kHelloInstruction}}})}}},
               {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", typed}}})}}})}};
  std::string model(provider::kStandardChatModel);
  auto reply = co_await provider::model::generate(kHelloTimeout, std::move(provider), std::move(model), std::move(body));
  if (!reply) co_return std::unexpected(reply.error().message());
  if (auto failed = provider::model::error_message(*reply, "hello model")) co_return std::unexpected(failed->message());
  co_return provider::model::content_text(provider::model::first_candidate_content(*reply));
}

boost::asio::awaitable<void> answer_typed_hello(shell::Shell& app, std::shared_ptr<provider::Provider> provider,
                                                std::string typed) {
  const auto asked_at = std::chrono::steady_clock::now();
  std::expected<std::string, std::string> answer = std::unexpected(std::string(onboarding::kCannotAnswerYet));
  if (provider) answer = co_await ask_hello(std::move(provider), std::move(typed));
  // The page takes the action's reply after any state sent before it arrived: an answer that came
  // at once waits until that reply is surely in.
  boost::asio::steady_timer settle(co_await boost::asio::this_coro::executor, asked_at + kHelloShortestWait);
  co_await settle.async_wait(boost::asio::use_awaitable);
  onboarding_bridge::change_and_emit(
      app, [&answer](onboarding::OnboardingState& state) { return state.answer_typed_hello(answer); });
}

}  // namespace zanvel::onboarding_actions
