// What drives the scheduler: a tick at once, then one whenever the store was saved or the next
// instant with something to do (next_wake) has come, on the runtime, until the runtime stops.
// Between ticks it waits on the save notice and a wall-clock alarm together and does nothing else.
#pragma once

#include <memory>

#include "core/proactive/store.h"

namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::proactive::scheduler {

void start_ticks(runtime::Runtime& runtime, std::shared_ptr<ProactiveStore> store);

}  // namespace zanvel::proactive::scheduler
