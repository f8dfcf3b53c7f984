#include "core/cloud_coding/wire.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/writer.h"

namespace zanvel::cloud_coding::wire {
namespace {

constexpr std::string_view kPrefix = "/v1beta/models/";

bool is_model_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::optional<Route> parse_route(std::string_view method, std::string_view path) {
  if (method != "POST" || !path.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = path.substr(kPrefix.size());
  const auto colon = rest.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view model = rest.substr(0, colon);
  for (char c : model) {
    if (!is_model_char(c)) return std::nullopt;
  }
  const std::string_view action = rest.substr(colon + 1);
  if (action == "generateContent") return Route{std::string(model), false};
  if (action == "streamGenerateContent") return Route{std::string(model), true};
  return std::nullopt;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (true) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::uint64_t content_length(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (length > (UINT64_MAX - digit) / 10) return 0;
    length = length * 10 + digit;
  }
  return length;
}

bool is_offered_model(std::string_view model) { return model == "gemini-4-neon" || model == "gemini-4-hydrogen"; }

bool keys_equal(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return differ == 0;
}

std::string_view reason_phrase(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Error";
  }
}

std::string write_head(unsigned status, std::string_view content_type, std::optional<std::size_t> length) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\n", status, reason_phrase(status), content_type);
  if (length) head += fmt::format("Content-Length: {}\r\n", *length);
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return head;
}

std::string error_document(unsigned status, std::string_view message) {
  nlohmann::json error = nlohmann::json::object();
  error["code"] = status;
  error["message"] = message;
  error["status"] = status == 429 ? "RESOURCE_EXHAUSTED" : "FAILED_PRECONDITION";
  nlohmann::json document = nlohmann::json::object();
  document["error"] = std::move(error);
  return json::write_compact(document);
}

std::size_t complete_events(std::string_view pending, std::size_t from) {
  std::size_t end = 0;
  for (auto lf = pending.find('\n', from); lf != std::string_view::npos; lf = pending.find('\n', lf + 1)) {
    const std::string_view upto = pending.substr(0, lf + 1);
    if (upto.ends_with("\n\n") || upto.ends_with("\r\n\r\n")) end = lf + 1;
  }
  return end;
}

}  // namespace zanvel::cloud_coding::wire
