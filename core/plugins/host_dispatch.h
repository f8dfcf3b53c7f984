// The host operations behind `zanvel_host_call`: which permission each op needs, which fields it
// reads, which `HostServices` operation it calls and how the answer comes back. Runs on the
// thread of the extension's host call and holds no lock while a service runs.
#pragma once

#include <string>

#include "core/plugins/host_context.h"

namespace zanvel::plugins::host {

Json dispatch_request(const HostContext& context, const Json& request);

Json unit_reply(const HostResult<void>& result);
Json value_reply(HostResult<Json> result);

}  // namespace zanvel::plugins::host
