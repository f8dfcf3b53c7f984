// The app's talk-key listener: runs the talk driver over the platform's talk key with the app's
// route (the writer's edit bar while it is open, else a conversation while the island is not
// idle, else a focused field, else Voice), logs every gesture, hands Toggle and the hold gestures
// to the voice agent and the writer's own gestures (edits and dictation) to the writer bridge.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "app/shell/shell.h"
#include "core/agent/agent_handle.h"
#include "core/agent/talk_driver.h"
#include "core/desktop/ports.h"
#include "core/runtime/runtime.h"

namespace zanvel::talk_listener {

using AgentLookup = std::function<std::optional<agent::AgentHandle>()>;
using WriterGestures = std::function<boost::asio::awaitable<void>(agent::TalkGesture)>;

// Until the driver drops its sender: logs "talk: right Ctrl gesture <name>" for each gesture,
// sends Toggle, HoldStarted, HoldReleased and HoldCancelled to the agent without waiting, and
// hands every other gesture to `writer`, awaiting it before the next gesture is received.
boost::asio::awaitable<void> forward_gestures(runtime::Receiver<agent::TalkGesture> gestures, AgentLookup agent,
                                              WriterGestures writer);

// Spawns the driver and the forwarder on `runtime`; a driver that cannot start the key logs
// "writer: talk key listener stopped: <error>".
void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<desktop::TalkKeyPort> key,
           std::shared_ptr<desktop::FieldPort> field);

}  // namespace zanvel::talk_listener
