// The proactive scheduler: one tick delivers the reminders that came due (moving repeating ones
// on, removing the rest) and the morning brief and evening wrap once a local day; heads-ups go
// out through record_nudge, four a local day at most. Every message is recorded in the history
// and saved before it reaches the sink. Ticks run on the runtime, one at a time per store.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/proactive/store.h"

namespace zanvel::proactive::scheduler {

// One pass at `now` (seconds since 1970); does nothing without a sink or while another runs.
boost::asio::awaitable<void> tick(std::shared_ptr<ProactiveStore> store, double now);

// The next due instant of a reminder delivered at `now`, or none when it is retired: the first
// step of its minute series after now; for "daily" and "weekly" the same local wall time on the
// first step's day after now (a wall time a clock change skips moves to the end of the gap).
std::optional<double> next_due(const Reminder& reminder, double now, time::Zone zone);

// The instant from `now` on at which a tick has something to do: the next reminder's time, a
// brief's next time, or the next try of a message held back after failures (the next local day
// for one given up today, two minutes on for one whose delivery failed otherwise); none when
// there is nothing to wait for. Reads the store's data as it stands.
std::optional<double> next_wake(ProactiveStore& store, double now);

// Delivers a heads-up when nudges are on and fewer than four went out on now's local date.
bool record_nudge(ProactiveStore& store, const std::string& text, double now);

}  // namespace zanvel::proactive::scheduler
