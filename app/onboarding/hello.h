// The tour's typed hello answered by the chat model of the user's set-up. The answer, or the
// failure's words, goes to the tour's state; the hello is done only on an answer.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/shell/shell.h"
#include "core/provider/provider_store.h"

namespace zanvel::onboarding_actions {

inline constexpr std::chrono::seconds kHelloTimeout{60};
// The shortest time from asking to showing the answer, so that the page shows it after the
// action's own reply.
inline constexpr std::chrono::milliseconds kHelloShortestWait{500};
inline constexpr std::string_view kHelloInstruction =
    "You are Zanvel, a desktop assistant, meeting the user for the first time. Answer their hello in one or two "
    "short, warm sentences.";

// The model's answer to `typed`, or the failure's words.
boost::asio::awaitable<std::expected<std::string, std::string>> ask_hello(std::shared_ptr<provider::Provider> provider,
                                                                          std::string typed);

// Asks the model and hands the outcome to the tour's state; without a provider store the hello
// cannot be answered.
boost::asio::awaitable<void> answer_typed_hello(shell::Shell& app, std::shared_ptr<provider::Provider> provider,
                                                std::string typed);

}  // namespace zanvel::onboarding_actions
