#include "core/tools/blocking_tool.h"

#include <exception>

#include "core/runtime/runtime.h"

namespace zanvel::tools {

boost::asio::awaitable<nlohmann::json> run_blocking_tool(runtime::Runtime& runtime, BlockingWork work) {
  try {
    co_return co_await runtime.spawn_blocking(std::move(work));
  } catch (const std::exception& failure) {
    co_return nlohmann::json{{"error", failure.what()}};
  }
}

}  // namespace zanvel::tools
