// The app's route of a talk-key press: Editor while the writer has an edit open, Conversation
// while the island is not idle, Field while a text field has the focus, else Voice. The field
// query runs on the blocking pool and is waited for at most kFieldQueryLimit, so a slow
// accessibility bus never turns a tap into a hold. Safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/thread_pool.hpp>

#include "core/agent/talk_driver.h"
#include "core/desktop/ports.h"

namespace zanvel::agent {

// Well below the 400 ms after which a press becomes a hold.
inline constexpr std::chrono::milliseconds kFieldQueryLimit{150};

struct TalkRouteSources {
  // True while the writer has an edit open; absent: never.
  std::function<bool()> editing;
  // True while the island's phase is not idle; absent: never.
  std::function<bool()> in_conversation;
  std::shared_ptr<desktop::FieldPort> field;  // absent: no field
  std::chrono::milliseconds field_limit = kFieldQueryLimit;
};

// The route function for the talk driver; each answer is logged as "talk: press routed to {}".
// `pool` must outlive it.
TalkRouteFunction make_talk_route(TalkRouteSources sources, boost::asio::thread_pool& pool);

}  // namespace zanvel::agent
