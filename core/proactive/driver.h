// What drives the scheduler: a tick at once and then one every period, on the runtime, until the
// runtime stops. Waits on a timer between ticks and does nothing else.
#pragma once

#include <chrono>
#include <memory>

#include "core/proactive/store.h"

namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::proactive::scheduler {

inline constexpr std::chrono::seconds kTickPeriod{30};

void start_ticks(runtime::Runtime& runtime, std::shared_ptr<ProactiveStore> store,
                 std::chrono::milliseconds period = kTickPeriod);

}  // namespace zanvel::proactive::scheduler
