// The one error type of the extension subsystem: the store index, downloads and their checks,
// installs of libraries and of the companion app, loading and checking extension libraries, and
// plugins.json. A kind, its fields, the readable message shown to the user and the diagnostic form
// the self-tests print. A plain value; safe to copy and move between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/json/reader.h"

namespace zanvel::plugins {

enum class PluginErrorKind {
  InvalidUrl,
  HttpConfig,
  Http,
  HttpStatus,
  InvalidIndex,
  ChecksumMismatch,
  SignatureInvalid,
  ArchiveInvalid,
  AppInstallFailed,
  UnsupportedPlatform,
  InvalidIdentifier,
  LibraryLoad,
  MissingSymbol,
  DescribeFailed,
  InvalidToolPrefix,
  UndeclaredTool,
  MissingListedTool,
  DuplicateTool,
  UsesMismatch,
  InstructionsMismatch,
  TickMismatch,
  Io,
  Json,
};

struct PluginError {
  PluginErrorKind kind = PluginErrorKind::ChecksumMismatch;
  // The single text of the kinds that carry one (a URL, a message, a refused identifier).
  std::string text;
  // The named fields; each kind fills only its own.
  std::string url;
  std::string message;
  std::uint16_t status = 0;
  std::string id;
  std::string target;
  std::string name;
  std::string symbol;
  std::string prefix;
  std::string tool;
  std::filesystem::path path;
  std::error_code os_error;       // the source of Io
  json::ReadError json_error;     // the source of Json

  static PluginError invalid_url(std::string url_as_given);
  static PluginError http_config(std::string message);
  static PluginError http(std::string url, std::string message);
  static PluginError http_status(std::string url, std::uint16_t status);
  static PluginError invalid_index(std::string reader_message);
  static PluginError checksum_mismatch();
  static PluginError signature_invalid(std::string message);
  static PluginError archive_invalid(std::string message);
  static PluginError app_install_failed(std::string id, std::string message);
  static PluginError unsupported_platform(std::string id, std::string target);
  static PluginError invalid_identifier(std::string value);
  static PluginError library_load(std::string name, std::string message);
  static PluginError missing_symbol(std::string name, std::string symbol);
  static PluginError describe_failed(std::string name, std::string message);
  static PluginError invalid_tool_prefix(std::string name, std::string prefix, std::string tool);
  static PluginError undeclared_tool(std::string name, std::string tool);
  static PluginError missing_listed_tool(std::string name, std::string tool);
  static PluginError duplicate_tool(std::string name, std::string tool);
  static PluginError uses_mismatch(std::string name);
  static PluginError instructions_mismatch(std::string name);
  static PluginError tick_mismatch(std::string name);
  static PluginError io(std::filesystem::path path, std::error_code source);
  static PluginError json(std::filesystem::path path, json::ReadError source);

  // The one-line readable message; callers that show or store an error use this text only.
  std::string to_string() const;
  // The kind's name with its fields, as in HttpStatus { url: "…", status: 404 }.
  std::string debug() const;
};

std::string_view kind_name(PluginErrorKind kind);

}  // namespace zanvel::plugins
