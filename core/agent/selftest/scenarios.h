// The voice agent scenarios of the self-test table: each runs one whole conversation of the real
// agent against the loopback live service on a thread of its own, and passes or fails.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::agent::selftest {

// "idle": the agent ends a quiet conversation by its idle limit.
boost::asio::awaitable<bool> idle_selftest(zanvel::selftest::SelftestContext context);
// "noise": three ignore_audio calls end the conversation as background noise.
boost::asio::awaitable<bool> noise_selftest(zanvel::selftest::SelftestContext context);
// "open-talk": three spoken turns in one open conversation, then a tap closes it.
boost::asio::awaitable<bool> open_talk_selftest(zanvel::selftest::SelftestContext context);
// "push-to-talk": a cold press keeps its first words; two held turns; a tap closes it.
boost::asio::awaitable<bool> push_to_talk_selftest(zanvel::selftest::SelftestContext context);
// "talk-over": speaking over her stops her and the new question is answered.
boost::asio::awaitable<bool> talk_over_selftest(zanvel::selftest::SelftestContext context);
// "voice": one spoken question and answer.
boost::asio::awaitable<bool> voice_selftest(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::agent::selftest
