// The fixture checks of the request and reply translations and of the coding-agent sign-ins used
// by the "provider" self-test, and the "vek-subscriptions" self-test itself. The checks are pure
// apart from the renewal check's scratch folder; the self-test runs as one task on its runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/chatgpt/events.h"
#include "core/provider/provider_error.h"
#include "core/provider/shape.h"
#include "core/selftest/context.h"

namespace zanvel::provider::selftest {

// The OpenAI and Anthropic request translations of the fixture request.
bool check_request_translation();
// The OpenAI and Anthropic reply translations of the fixture replies.
bool check_reply_translation();
// Rendering, account choice and result reading of the Claude command-line back-end.
bool check_claude_fixtures();
// A reply whose first candidate's text, trimmed, is exactly "OK".
bool reply_is_ok(const std::expected<GeminiReply, ProviderError>& result);

}  // namespace zanvel::provider::selftest

namespace zanvel::provider::selftest_vek {

// Three parts: a thought, the text `text`, then a call of "open_app".
bool check_reply_parts(const GeminiReply& reply, std::string_view text);
// "fixture.<base64 {"exp":N} without padding>.signature".
std::string fake_access_token(std::int64_t exp);
bool is_status_503(const vek_chatgpt_events::EventResult& result);
// The ChatGPT request translation and event stream fixtures.
bool check_chatgpt_fixtures();
// Reading, expiry and saving of a renewed ChatGPT sign-in in a scratch auth.json.
bool check_chatgpt_renewal();

// The "vek-subscriptions" self-test: offline fixtures, or one live request through the back-end
// named by the first argument that does not begin with "-".
boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::provider::selftest_vek
