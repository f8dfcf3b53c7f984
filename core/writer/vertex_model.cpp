#include "core/writer/vertex_model.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/mcp/activity.h"
#include "core/tools/groups.h"
#include "core/util/text.h"

namespace zanvel::writer::ports {
namespace {

using nlohmann::json;

const json& member(const json& arguments, const char* key) {
  static const json kMissing;
  if (!arguments.is_object()) return kMissing;
  const auto it = arguments.find(key);
  return it == arguments.end() ? kMissing : *it;
}

std::string recall_scope(const json& arguments) {
  const json& scope = member(arguments, "scope");
  if (!scope.is_string()) return "all";
  const std::string trimmed(util::trim_whitespace(scope.get_ref<const std::string&>()));
  return trimmed.empty() ? "all" : trimmed;
}

std::int64_t recall_days(const json& arguments) {
  constexpr std::int64_t kDefault = 30;
  const json& days = member(arguments, "days");
  if (days.is_number_unsigned()) {
    const auto value = days.get<std::uint64_t>();
    return value >= 1 && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : kDefault;
  }
  if (days.is_number_integer()) {
    const auto value = days.get<std::int64_t>();
    return value >= 1 ? value : kDefault;
  }
  if (days.is_number_float()) {
    const double value = days.get<double>();
    // 2^63 is the first double past the signed 64-bit range.
    if (value >= 1 && value < 9223372036854775808.0 && std::floor(value) == value) return static_cast<std::int64_t>(value);
  }
  return kDefault;
}

std::string string_or_empty(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

}  // namespace

boost::asio::awaitable<json> WriterToolPort::call(std::string name, json arguments) {
  if (name == "recall") {
    co_return memory_->recall_activity(home_, string_or_empty(member(arguments, "query")), recall_scope(arguments),
                                       recall_days(arguments));
  }
  if (name == "read_snapshots") co_return mcp::activity::read_snapshots(home_, string_or_empty(member(arguments, "ids")));
  co_return provider::model::unknown_tool_response(name);
}

boost::asio::awaitable<std::expected<json, WriterError>> VertexWriterModel::generate(WriterModelRequest request) {
  WriterToolPort tool_port(home, memory);
  const provider::model::ToolLoopRequest loop{model,           std::move(request.system), std::move(request.user),
                                              std::move(request.images), tools,          timeout};
  auto answer = co_await provider::model::run_tool_loop(tool_port, vertex, loop);
  if (!answer) co_return std::unexpected(WriterError::model(answer.error().message()));
  co_return std::move(*answer);
}

std::shared_ptr<VertexWriterModel> build_vertex_model(std::shared_ptr<provider::Provider> vertex,
                                                      std::filesystem::path home,
                                                      std::shared_ptr<chat::MemoryStore> memory) {
  auto port = std::make_shared<VertexWriterModel>();
  for (auto& declaration : tools::declarations::desktop_tools(tools::declarations::HostPlatform::Linux)) {
    if (!declaration.is_object()) continue;
    const auto name = declaration.find("name");
    if (name == declaration.end() || !name->is_string()) continue;
    if (*name == "recall" || *name == "read_snapshots") port->tools.push_back(std::move(declaration));
  }
  port->vertex = std::move(vertex);
  port->home = std::move(home);
  port->memory = std::move(memory);
  port->model = std::string(kWriterModelId);
  port->timeout = std::chrono::seconds(8);
  return port;
}

}  // namespace zanvel::writer::ports
