// The app's route of a talk-key press: Editor while the writer has an edit open, Conversation
// while the island is not idle, Field while a text field has the focus, else Voice. The field
// is read on the blocking pool, one read at a time: a press joins the read running. Where the
// field port tells focus moves, every move starts a read, and a field that a read found stands
// until the next move: a press whose own read takes over kFieldQueryLimit is Field then. Else
// (right after a move, or no field found) the press waits for its read up to kFieldSettleLimit.
// Presses are stamped when they happen, so a long wait never turns a tap into a hold. Safe from
// any thread.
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
// The longest wait for a read after a focus move (or on a port that cannot tell moves): below
// the double-tap window that a single tap waits out anyway.
inline constexpr std::chrono::milliseconds kFieldSettleLimit{400};

struct TalkRouteSources {
  // True while the writer has an edit open; absent: never.
  std::function<bool()> editing;
  // True while the island's phase is not idle; absent: never.
  std::function<bool()> in_conversation;
  std::shared_ptr<desktop::FieldPort> field;  // absent: no field
  std::chrono::milliseconds field_limit = kFieldQueryLimit;
  std::chrono::milliseconds settle_limit = kFieldSettleLimit;
};

// The route function for the talk driver; each answer is logged as "talk: press routed to {}".
// `pool` must outlive it.
TalkRouteFunction make_talk_route(TalkRouteSources sources, boost::asio::thread_pool& pool);

}  // namespace zanvel::agent
