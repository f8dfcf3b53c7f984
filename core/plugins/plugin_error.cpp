#include "core/plugins/plugin_error.h"

#include <array>

#include <fmt/format.h>

#include "core/util/debug_text.h"

namespace zanvel::plugins {
namespace {

using Kind = PluginErrorKind;

PluginError of_kind(Kind kind) {
  PluginError error;
  error.kind = kind;
  return error;
}

PluginError with_text(Kind kind, std::string text) {
  PluginError error = of_kind(kind);
  error.text = std::move(text);
  return error;
}

PluginError with_name(Kind kind, std::string name) {
  PluginError error = of_kind(kind);
  error.name = std::move(name);
  return error;
}

PluginError with_name_and_tool(Kind kind, std::string name, std::string tool) {
  PluginError error = with_name(kind, std::move(name));
  error.tool = std::move(tool);
  return error;
}

std::string debug_json_error(const json::ReadError& error) {
  if (!error.position) return fmt::format("Error({})", util::debug_quoted(error.message));
  return fmt::format("Error({}, line: {}, column: {})", util::debug_quoted(error.message), error.position->line,
                     error.position->column);
}

}  // namespace

PluginError PluginError::invalid_url(std::string url_as_given) { return with_text(Kind::InvalidUrl, std::move(url_as_given)); }
PluginError PluginError::http_config(std::string message) { return with_text(Kind::HttpConfig, std::move(message)); }
PluginError PluginError::http(std::string url, std::string message) {
  PluginError error = of_kind(Kind::Http);
  error.url = std::move(url);
  error.message = std::move(message);
  return error;
}
PluginError PluginError::http_status(std::string url, std::uint16_t status) {
  PluginError error = of_kind(Kind::HttpStatus);
  error.url = std::move(url);
  error.status = status;
  return error;
}
PluginError PluginError::invalid_index(std::string reader_message) {
  return with_text(Kind::InvalidIndex, std::move(reader_message));
}
PluginError PluginError::checksum_mismatch() { return of_kind(Kind::ChecksumMismatch); }
PluginError PluginError::signature_invalid(std::string message) { return with_text(Kind::SignatureInvalid, std::move(message)); }
PluginError PluginError::archive_invalid(std::string message) { return with_text(Kind::ArchiveInvalid, std::move(message)); }
PluginError PluginError::app_install_failed(std::string id, std::string message) {
  PluginError error = of_kind(Kind::AppInstallFailed);
  error.id = std::move(id);
  error.message = std::move(message);
  return error;
}
PluginError PluginError::unsupported_platform(std::string id, std::string target) {
  PluginError error = of_kind(Kind::UnsupportedPlatform);
  error.id = std::move(id);
  error.target = std::move(target);
  return error;
}
PluginError PluginError::invalid_identifier(std::string value) { return with_text(Kind::InvalidIdentifier, std::move(value)); }
PluginError PluginError::library_load(std::string name, std::string message) {
  PluginError error = with_name(Kind::LibraryLoad, std::move(name));
  error.message = std::move(message);
  return error;
}
PluginError PluginError::missing_symbol(std::string name, std::string symbol) {
  PluginError error = with_name(Kind::MissingSymbol, std::move(name));
  error.symbol = std::move(symbol);
  return error;
}
PluginError PluginError::describe_failed(std::string name, std::string message) {
  PluginError error = with_name(Kind::DescribeFailed, std::move(name));
  error.message = std::move(message);
  return error;
}
PluginError PluginError::invalid_tool_prefix(std::string name, std::string prefix, std::string tool) {
  PluginError error = with_name_and_tool(Kind::InvalidToolPrefix, std::move(name), std::move(tool));
  error.prefix = std::move(prefix);
  return error;
}
PluginError PluginError::undeclared_tool(std::string name, std::string tool) {
  return with_name_and_tool(Kind::UndeclaredTool, std::move(name), std::move(tool));
}
PluginError PluginError::missing_listed_tool(std::string name, std::string tool) {
  return with_name_and_tool(Kind::MissingListedTool, std::move(name), std::move(tool));
}
PluginError PluginError::duplicate_tool(std::string name, std::string tool) {
  return with_name_and_tool(Kind::DuplicateTool, std::move(name), std::move(tool));
}
PluginError PluginError::uses_mismatch(std::string name) { return with_name(Kind::UsesMismatch, std::move(name)); }
PluginError PluginError::instructions_mismatch(std::string name) {
  return with_name(Kind::InstructionsMismatch, std::move(name));
}
PluginError PluginError::tick_mismatch(std::string name) { return with_name(Kind::TickMismatch, std::move(name)); }
PluginError PluginError::io(std::filesystem::path path, std::error_code source) {
  PluginError error = of_kind(Kind::Io);
  error.path = std::move(path);
  error.os_error = source;
  return error;
}
PluginError PluginError::json(std::filesystem::path path, json::ReadError source) {
  PluginError error = of_kind(Kind::Json);
  error.path = std::move(path);
  error.json_error = std::move(source);
  return error;
}

std::string PluginError::to_string() const {
  switch (kind) {
    case Kind::InvalidUrl: return fmt::format("invalid store or download URL: {}", text);
    case Kind::HttpConfig: return fmt::format("HTTP client configuration failed: {}", text);
    case Kind::Http: return fmt::format("request to {} failed: {}", url, message);
    case Kind::HttpStatus: return fmt::format("the server answered {} for {}", status, url);
    case Kind::InvalidIndex: return fmt::format("invalid store index JSON: {}", text);
    case Kind::ChecksumMismatch: return "the download does not match the store's checksum, so nothing was installed";
    case Kind::SignatureInvalid: return fmt::format("signature verification failed: {}", text);
    case Kind::ArchiveInvalid: return fmt::format("invalid archive: {}", text);
    case Kind::AppInstallFailed: return fmt::format("could not install {}: {}", id, message);
    case Kind::UnsupportedPlatform: return fmt::format("{} has no download for this system ({})", id, target);
    case Kind::InvalidIdentifier: return fmt::format("invalid plugin identifier or version: {}", text);
    case Kind::LibraryLoad: return fmt::format("could not load {}: {}", name, message);
    case Kind::MissingSymbol: return fmt::format("{} has no {} entry", name, symbol);
    case Kind::DescribeFailed: return fmt::format("{}: {}", name, message);
    case Kind::InvalidToolPrefix:
      return fmt::format("{} declares a tool without the required prefix '{}': {}", name, prefix, tool);
    case Kind::UndeclaredTool: return fmt::format("{} declares a tool its store listing does not: {}", name, tool);
    case Kind::MissingListedTool:
      return fmt::format("{} does not declare a tool promised by its store listing: {}", name, tool);
    case Kind::DuplicateTool: return fmt::format("{} declares duplicate tool: {}", name, tool);
    case Kind::UsesMismatch: return fmt::format("{} uses parts of Zanvel its store listing does not match", name);
    case Kind::InstructionsMismatch: return fmt::format("{} adds instructions that differ from its store listing", name);
    case Kind::TickMismatch: return fmt::format("{} background tick declaration differs from its store listing", name);
    case Kind::Io: return fmt::format("I/O error at {}: {}", path.string(), os_error.message());
    case Kind::Json: return fmt::format("JSON error at {}: {}", path.string(), json_error.to_string());
  }
  return {};
}

std::string_view kind_name(PluginErrorKind kind) {
  static constexpr std::array<std::string_view, 23> names = {
      "InvalidUrl",        "HttpConfig",      "Http",           "HttpStatus",          "InvalidIndex",
      "ChecksumMismatch",  "SignatureInvalid", "ArchiveInvalid", "AppInstallFailed",   "UnsupportedPlatform",
      "InvalidIdentifier", "LibraryLoad",     "MissingSymbol",  "DescribeFailed",      "InvalidToolPrefix",
      "UndeclaredTool",    "MissingListedTool", "DuplicateTool", "UsesMismatch",       "InstructionsMismatch",
      "TickMismatch",      "Io",              "Json"};
  return names[static_cast<std::size_t>(kind)];
}

std::string PluginError::debug() const {
  const std::string_view kind_text = kind_name(kind);
  switch (kind) {
    case Kind::ChecksumMismatch: return std::string(kind_text);
    case Kind::Http: return fmt::format("{} {{ url: {}, message: {} }}", kind_text, util::debug_quoted(url), util::debug_quoted(message));
    case Kind::HttpStatus: return fmt::format("{} {{ url: {}, status: {} }}", kind_text, util::debug_quoted(url), status);
    case Kind::AppInstallFailed:
      return fmt::format("{} {{ id: {}, message: {} }}", kind_text, util::debug_quoted(id), util::debug_quoted(message));
    case Kind::UnsupportedPlatform:
      return fmt::format("{} {{ id: {}, target: {} }}", kind_text, util::debug_quoted(id), util::debug_quoted(target));
    case Kind::LibraryLoad:
    case Kind::DescribeFailed:
      return fmt::format("{} {{ name: {}, message: {} }}", kind_text, util::debug_quoted(name), util::debug_quoted(message));
    case Kind::MissingSymbol:
      return fmt::format("{} {{ name: {}, symbol: {} }}", kind_text, util::debug_quoted(name), util::debug_quoted(symbol));
    case Kind::InvalidToolPrefix:
      return fmt::format("{} {{ name: {}, prefix: {}, tool: {} }}", kind_text, util::debug_quoted(name), util::debug_quoted(prefix), util::debug_quoted(tool));
    case Kind::UndeclaredTool:
    case Kind::MissingListedTool:
    case Kind::DuplicateTool:
      return fmt::format("{} {{ name: {}, tool: {} }}", kind_text, util::debug_quoted(name), util::debug_quoted(tool));
    case Kind::UsesMismatch:
    case Kind::InstructionsMismatch:
    case Kind::TickMismatch:
      return fmt::format("{} {{ name: {} }}", kind_text, util::debug_quoted(name));
    case Kind::Io:
      return fmt::format("{} {{ path: {}, source: {} }}", kind_text, util::debug_quoted(path.string()), util::debug_os_error(os_error));
    case Kind::Json:
      return fmt::format("{} {{ path: {}, source: {} }}", kind_text, util::debug_quoted(path.string()), debug_json_error(json_error));
    default: return fmt::format("{}({})", kind_text, util::debug_quoted(text));
  }
}

}  // namespace zanvel::plugins
