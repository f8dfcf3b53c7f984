#include "core/mcp/selftest.h"

#include <fmt/format.h>

#include <iostream>
#include <sstream>

#include "core/files/unicode_text.h"
#include "core/util/child_process.h"
#include "core/mcp/server.h"
#include "core/memory/repo.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::mcp::selftest {
namespace {

constexpr std::string_view kCoreFixture = "Zanvel MCP selftest fixture";

struct Conversation {
  std::vector<nlohmann::json> replies;
  int exit_code = 0;
};

using Outcome = std::expected<Conversation, std::string>;

nlohmann::json request(int id, const char* method, std::optional<nlohmann::json> params = std::nullopt) {
  nlohmann::json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (params) message["params"] = std::move(*params);
  return message;
}

nlohmann::json call(int id, const char* name, nlohmann::json arguments) {
  return request(id, "tools/call", nlohmann::json{{"name", name}, {"arguments", std::move(arguments)}});
}

std::expected<std::string, std::string> frames() {
  std::string text;
  for (const auto& message : requests()) {
    auto line = server::encode_line(message);
    if (!line) return std::unexpected("frame error: " + line.error());
    text += *line;
  }
  return text;
}

Outcome talk_to_child(const std::filesystem::path& home) {
  const auto program = util::current_exe();
  if (!program) return std::unexpected("current_exe failed: " + program.error());
  auto child = util::ChildProcess::spawn(*program, {"--mcp"}, {"ZANVEL_HOME=" + home.string()});
  if (!child) return std::unexpected(fmt::format("spawn {} --mcp failed: {}", program->string(), child.error()));
  const auto input = frames();
  if (!input) return std::unexpected(input.error());
  if (auto written = child->write_all(*input); !written) return std::unexpected("write to child failed: " + written.error());
  child->close_input();
  Conversation conversation;
  while (true) {
    auto line = child->read_line();
    if (!line) return std::unexpected("read child stdout failed: " + line.error());
    if (!*line) break;
    std::string text = std::move(**line);
    if (!util::is_valid_utf8(text)) return std::unexpected(std::string("read child stdout failed: invalid UTF-8"));
    if (text.ends_with('\r')) text.pop_back();
    if (util::trim_whitespace(text).empty()) continue;
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(fmt::format("invalid JSON from child: parse error ({})", text));
    conversation.replies.push_back(std::move(value));
  }
  auto code = child->wait();
  if (!code) return std::unexpected("wait child failed: " + code.error());
  conversation.exit_code = *code;
  return conversation;
}

Outcome talk_in_process(const std::filesystem::path& home) {
  const auto input = frames();
  if (!input) return std::unexpected(input.error());
  auto state = server::McpServerState::create(home);
  std::istringstream in(*input);
  std::ostringstream out;
  Conversation conversation;
  conversation.exit_code = server::serve(state, in, out);
  std::istringstream lines(util::utf8_lossy(out.str()));
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (util::trim_whitespace(line).empty()) continue;
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded()) return std::unexpected("invalid JSON from server: " + line);
    conversation.replies.push_back(std::move(value));
  }
  return conversation;
}

bool child_mode() {
  const auto program = util::current_exe();
  return program && files::to_lower(program->stem().string()) == "zanvel";
}

const nlohmann::json* at(const nlohmann::json& reply, const char* pointer) {
  const nlohmann::json::json_pointer path(pointer);
  return reply.contains(path) ? &reply.at(path) : nullptr;
}

bool text_contains(const nlohmann::json& reply, std::string_view part) {
  const auto* text = at(reply, "/result/content/0/text");
  return text != nullptr && text->is_string() && text->get<std::string>().find(part) != std::string::npos;
}

bool lists_the_tools(const nlohmann::json& reply) {
  const auto* tools = at(reply, "/result/tools");
  if (tools == nullptr || !tools->is_array()) return false;
  std::vector<std::string> names;
  for (const auto& tool : *tools) {
    if (tool.is_object() && tool.contains("name") && tool["name"].is_string()) names.push_back(tool["name"]);
  }
  return names == std::vector<std::string>{"zanvel_core_memory", "zanvel_recall", "zanvel_remember",
                                           "zanvel_snapshots", "zanvel_chronicle"};
}

bool check_replies(const std::vector<nlohmann::json>& r) {
  const auto* discover = at(r[0], "/result/supportedVersions/0");
  const auto* name = at(r[1], "/result/serverInfo/name");
  const auto* code = at(r[7], "/error/code");
  const bool checks[] = {
      discover != nullptr && *discover == "2026-07-28",
      name != nullptr && *name == "zanvel",
      lists_the_tools(r[2]),
      text_contains(r[3], kCoreFixture),
      text_contains(r[4], "\"stored\":true"),
      text_contains(r[5], "dark roast"),
      at(r[6], "/result/isError") == nullptr,
      code != nullptr && code->is_number_integer() && *code == -32602,
  };
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  std::cout << fmt::format("mcp: discover={} init={} tools={} core={} remember={} recall={} chronicle={} "
                           "unknown_rejected={}\n",
                           flag(checks[0]), flag(checks[1]), flag(checks[2]), flag(checks[3]), flag(checks[4]),
                           flag(checks[5]), flag(checks[6]), flag(checks[7]));
  return std::all_of(std::begin(checks), std::end(checks), [](bool value) { return value; });
}

}  // namespace

std::vector<nlohmann::json> requests() {
  return {
      request(1, "server/discover"),
      request(2, "initialize", nlohmann::json{{"protocolVersion", "2025-11-25"}}),
      {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
      request(3, "tools/list"),
      call(4, "zanvel_core_memory", nlohmann::json::object()),
      call(5, "zanvel_remember", {{"text", "Torstein prefers dark roast coffee"}, {"kind", "preference"}}),
      call(6, "zanvel_recall", {{"query", "dark roast"}, {"scope", "memory"}}),
      call(7, "zanvel_chronicle", {{"period", "today"}}),
      call(8, "unknown_tool", nlohmann::json::object()),
  };
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  auto store = memory::repo::open_memory_store(context.home);
  memory::store::save_core(*store, kCoreFixture);
  const Outcome outcome = child_mode() ? talk_to_child(context.home) : talk_in_process(context.home);
  if (!outcome) {
    std::cerr << "mcp selftest: " << outcome.error() << "\n";
    co_return false;
  }
  if (outcome->exit_code != 0 || outcome->replies.size() != 8) {
    std::cerr << fmt::format("mcp selftest: exit={}, replies={} (expected 8)\n", outcome->exit_code,
                             outcome->replies.size());
    co_return false;
  }
  co_return check_replies(outcome->replies);
}

}  // namespace zanvel::mcp::selftest
