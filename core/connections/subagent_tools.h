// The connection tools that need the sub-agent service: project list, hand-off, the job
// operations and the threads of Zanvel Agents Chat. Coroutines on the shared runtime; no state of
// their own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/connections/services.h"

namespace zanvel::connections {

boost::asio::awaitable<Json> list_projects(SubagentService& service);
boost::asio::awaitable<Json> hand_off_task(const Json& args, SubagentService& service,
                                           const files::HomeGuard* guard);
// zanvel_agents_tasks, zanvel_agents_reply and zanvel_agents_answer.
Json agents_operation_request(std::string_view tool, const Json& args);
boost::asio::awaitable<Json> list_agent_threads(const Json& args, SubagentService& service);
Json open_agent_thread(const Json& args, SubagentService& service, LinkOpener& opener);

// True for links that open_agent_thread may hand on: the companion app's scheme or https.
bool is_openable_thread_link(std::string_view link);

}  // namespace zanvel::connections
