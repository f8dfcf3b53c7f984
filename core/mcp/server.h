// The MCP server of the "--mcp" run mode: JSON-RPC 2.0 over standard input and output, one
// compact message a line, in both the handshake form ("initialize") and the stateless form of
// the current protocol version named in each request's _meta. One thread reads a line, answers
// it and writes the answer before the next; the state belongs to that thread.
#pragma once

#include <expected>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/memory/store.h"

namespace zanvel::mcp::server {

inline constexpr std::string_view kCurrentVersion = "2026-07-28";
inline constexpr std::string_view kHandshakeVersion = "2025-11-25";
inline constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kServerInfoKey = "io.modelcontextprotocol/serverInfo";

struct McpServerState {
  // Opens the home folder's memory store; initialized starts cleared.
  static McpServerState create(const std::filesystem::path& home);

  std::filesystem::path home;
  std::shared_ptr<memory::MemoryStore> store;
  bool initialized = false;
};

// {"name":"zanvel","version":"1.0.0"}
nlohmann::json server_info();

// The answer to one line (its line end removed), or none for a notification.
std::optional<nlohmann::json> handle_message(McpServerState& state, std::string_view line);

// Compact JSON and one line feed; invalid UTF-8 in strings becomes U+FFFD.
std::expected<std::string, std::string> encode_line(const nlohmann::json& value);

nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message);
nlohmann::json success_response(const nlohmann::json& id, nlohmann::json result, bool versioned);

// The most bytes a line may hold before its line feed; a longer line is skipped to its end unkept.
inline constexpr std::size_t kMaxLineBytes = 4 * 1024 * 1024;

enum class LineRead { Line, TooLong, End };

// The next line of `in` without its line feed, at most `limit` bytes kept; End when `in` has
// nothing left.
LineRead read_line(std::istream& in, std::string& line, std::size_t limit);

// Serves `in` until it ends (0) or `out` fails (1, logged).
int serve(McpServerState& state, std::istream& in, std::ostream& out);

// The run mode: opens the log of the home folder and serves standard input and output.
int run_stdio(const std::filesystem::path& home);

}  // namespace zanvel::mcp::server
