// The voice agent scenarios of the self-test table: each runs one whole conversation of the real
// agent against the loopback live service on a thread of its own, and passes or fails.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::agent::selftest {

// "draw-aloud": the draw tool narrates on the ink overlay and her spoken reply repeats no sentence.
boost::asio::awaitable<bool> draw_aloud_selftest(zanvel::selftest::SelftestContext context);
// "end-mid-turn": ending the conversation while her reply arrives keeps the exchange heard so far.
boost::asio::awaitable<bool> end_mid_turn_selftest(zanvel::selftest::SelftestContext context);
// "idle": the agent ends a quiet conversation by its idle limit.
boost::asio::awaitable<bool> idle_selftest(zanvel::selftest::SelftestContext context);
// "lasso-live": the screen image with the user's lasso mark goes out while she speaks.
boost::asio::awaitable<bool> lasso_live_selftest(zanvel::selftest::SelftestContext context);
// "memory-read": a saved fact reaches her answer through the recall tool.
boost::asio::awaitable<bool> memory_read_selftest(zanvel::selftest::SelftestContext context);
// "memory-write": a fact she is asked to remember is a note in the memory store afterwards.
boost::asio::awaitable<bool> memory_write_selftest(zanvel::selftest::SelftestContext context);
// "noise": three ignore_audio calls end the conversation as background noise.
boost::asio::awaitable<bool> noise_selftest(zanvel::selftest::SelftestContext context);
// "open-talk": three spoken turns in one open conversation, then a tap closes it.
boost::asio::awaitable<bool> open_talk_selftest(zanvel::selftest::SelftestContext context);
// "push-to-talk": a cold press keeps its first words; two held turns; a tap closes it.
boost::asio::awaitable<bool> push_to_talk_selftest(zanvel::selftest::SelftestContext context);
// "soak": a long conversation resumes after a dropped connection with its context.
boost::asio::awaitable<bool> soak_selftest(zanvel::selftest::SelftestContext context);
// "talk-over": speaking over her stops her and the new question is answered.
boost::asio::awaitable<bool> talk_over_selftest(zanvel::selftest::SelftestContext context);
// "voice": one spoken question and answer.
boost::asio::awaitable<bool> voice_selftest(zanvel::selftest::SelftestContext context);
// "web-search": grounding queries and the guide tool in two typed exchanges.
boost::asio::awaitable<bool> web_search_selftest(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::agent::selftest
