// Runs a tool's blocking work on the runtime's blocking pool: its answer, or {"error": text}
// when the work threw. Safe from any task of the runtime.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::tools {

using BlockingWork = std::function<nlohmann::json()>;

boost::asio::awaitable<nlohmann::json> run_blocking_tool(runtime::Runtime& runtime, BlockingWork work);

}  // namespace zanvel::tools
