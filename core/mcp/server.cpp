#include "core/mcp/server.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "core/json/reader.h"
#include "core/log/log.h"
#include "core/mcp/tools.h"
#include "core/memory/repo.h"
#include "core/util/utf8.h"

namespace zanvel::mcp::server {
namespace {

constexpr std::array<std::string_view, 5> kHandshakeVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                 "2024-11-05", "2024-10-07"};

// Nesting deeper than this is refused before any value is built.
constexpr std::size_t kMaxDepth = 128;

nlohmann::json capabilities() { return {{"tools", nlohmann::json::object()}}; }

nlohmann::json unsupported_version(const nlohmann::json& id, const nlohmann::json& requested) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"error",
           {{"code", -32022},
            {"message", "Unsupported protocol version"},
            {"data", {{"requested", requested}, {"supported", {kCurrentVersion}}}}}}};
}

nlohmann::json initialize(McpServerState& state, const nlohmann::json& id, const nlohmann::json& params) {
  const auto version = params.find("protocolVersion");
  if (version == params.end() || !version->is_string()) {
    return error_response(id, -32602, "Expected a string protocolVersion");
  }
  state.initialized = true;
  const auto requested = version->get<std::string>();
  const bool known = std::find(kHandshakeVersions.begin(), kHandshakeVersions.end(), requested) != kHandshakeVersions.end();
  return success_response(id,
                          {{"protocolVersion", known ? requested : std::string(kHandshakeVersion)},
                           {"capabilities", capabilities()},
                           {"serverInfo", server_info()}},
                          false);
}

nlohmann::json dispatch(McpServerState& state, const std::string& method, const nlohmann::json& id,
                        const nlohmann::json& params, bool versioned) {
  if (method == "server/discover") {
    return success_response(id, {{"supportedVersions", {kCurrentVersion}}, {"capabilities", capabilities()}}, true);
  }
  if ((method == "ping" || method == "initialize") && !versioned) {
    return method == "ping" ? success_response(id, nlohmann::json::object(), false) : initialize(state, id, params);
  }
  if (method == "tools/list" || method == "tools/call") {
    if (!versioned && !state.initialized) {
      return error_response(id, -32600, "Initialize first or supply the current protocol version in _meta");
    }
    if (method == "tools/call") return tools::call_tool(state, id, params, versioned);
    const auto cursor = params.find("cursor");
    if (cursor != params.end() && !cursor->is_null()) return error_response(id, -32602, "Invalid cursor");
    return success_response(id, {{"tools", tools::list_tools()}}, versioned);
  }
  return error_response(id, -32601, "Method not found");
}

}  // namespace

McpServerState McpServerState::create(const std::filesystem::path& home) {
  return {home, memory::repo::open_memory_store(home), false};
}

nlohmann::json server_info() { return {{"name", "zanvel"}, {"version", "1.0.0"}}; }

nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

nlohmann::json success_response(const nlohmann::json& id, nlohmann::json result, bool versioned) {
  if (versioned) {
    result["_meta"] = {{kServerInfoKey, server_info()}};
    result["resultType"] = "complete";
  }
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

std::optional<nlohmann::json> handle_message(McpServerState& state, std::string_view line) {
  auto parsed = json::parse_sorted(line, {.duplicates = json::DuplicateKeys::KeepLast, .max_depth = kMaxDepth});
  if (!parsed) return error_response(nullptr, -32700, "Parse error");
  const nlohmann::json& message = *parsed;
  if (!message.is_object()) return error_response(nullptr, -32600, "Invalid request");
  const auto jsonrpc = message.find("jsonrpc");
  const auto method = message.find("method");
  if (jsonrpc == message.end() || *jsonrpc != "2.0" || method == message.end() || !method->is_string()) {
    return error_response(nullptr, -32600, "Invalid request");
  }
  const auto id = message.find("id");
  if (id == message.end()) return std::nullopt;
  if (!id->is_number() && !id->is_string()) return error_response(nullptr, -32600, "Invalid request ID");
  const auto params_it = message.find("params");
  if (params_it != message.end() && !params_it->is_object()) {
    return error_response(*id, -32602, "Expected an object for params");
  }
  static const nlohmann::json kNoParams = nlohmann::json::object();
  const nlohmann::json& params = params_it != message.end() ? *params_it : kNoParams;
  const std::string name = method->get<std::string>();
  bool versioned = name == "server/discover";
  const auto meta = params.find("_meta");
  if (meta != params.end() && meta->is_object()) {
    const auto version = meta->find(kVersionKey);
    if (version != meta->end()) {
      if (!version->is_string() || version->get<std::string>() != kCurrentVersion) return unsupported_version(*id, *version);
      versioned = true;
    }
  }
  return dispatch(state, name, *id, params, versioned);
}

std::expected<std::string, std::string> encode_line(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

LineRead read_line(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  bool too_long = false;
  for (;;) {
    const auto c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::End;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (too_long) continue;
    if (line.size() == limit) {
      too_long = true;
      line.clear();
      line.shrink_to_fit();
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  return too_long ? LineRead::TooLong : LineRead::Line;
}

int serve(McpServerState& state, std::istream& in, std::ostream& out) {
  std::string line;
  for (;;) {
    const LineRead read = read_line(in, line, kMaxLineBytes);
    if (read == LineRead::End) break;
    std::optional<nlohmann::json> reply;
    if (read == LineRead::TooLong) {
      reply = error_response(nullptr, -32700, "Parse error");
    } else {
      if (line.ends_with('\r')) line.pop_back();
      if (!util::is_valid_utf8(line)) return 0;
      reply = handle_message(state, line);
    }
    if (!reply) continue;
    const auto text = encode_line(*reply);
    if (!text) {
      log::write_line("mcp: failed to serialize response");
      return 1;
    }
    out.write(text->data(), static_cast<std::streamsize>(text->size()));
    out.flush();
    if (!out) {
      log::write_line(std::string("mcp: stdout closed: ") + std::strerror(errno != 0 ? errno : EPIPE));
      return 1;
    }
  }
  return 0;
}

int run_stdio(const std::filesystem::path& home) {
  log::init(home);
  // A closed standard output must fail the write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto state = McpServerState::create(home);
  std::ios::sync_with_stdio(false);
  return serve(state, std::cin, std::cout);
}

}  // namespace zanvel::mcp::server
