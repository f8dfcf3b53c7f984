// Starting the voice agent: one actor task on the runtime that owns every piece of conversation
// state and is reached only through the handle it returns.
#pragma once

#include "core/agent/agent_deps.h"
#include "core/agent/agent_handle.h"
#include "core/runtime/runtime.h"

namespace zanvel::agent::handle {

// Starts the actor on `runtime` and returns at once; it runs until every handle is dropped or it
// handled Shutdown.
AgentHandle spawn(runtime::Runtime& runtime, AgentConfig config, AgentDeps deps);

}  // namespace zanvel::agent::handle
