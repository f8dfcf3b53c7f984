// The endpoint's request and reply text: routes, the key query pair, Content-Length, the reply
// head and the Gemini-shaped error document. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::cloud_coding::wire {

// The largest body a request may announce (64 MiB).
inline constexpr std::uint64_t kMaxBody = 67'108'864;

struct Route {
  std::string model;
  bool stream = false;

  friend bool operator==(const Route&, const Route&) = default;
};

// POST /v1beta/models/<model>:generateContent or :streamGenerateContent; none otherwise.
std::optional<Route> parse_route(std::string_view method, std::string_view path);

// The value of the first "&"-separated pair named exactly `name`, as written.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// A decimal number with one optional leading "+"; none, anything else or an overflow gives 0.
std::uint64_t content_length(std::optional<std::string_view> value);

// Whether `model` is one of the two models served.
bool is_offered_model(std::string_view model);

// Equal length and equal bytes, compared over the whole length.
bool keys_equal(std::string_view given, std::string_view key);

std::string_view reason_phrase(unsigned status);

// The reply head, ending with the blank line; no Content-Length without a length.
std::string write_head(unsigned status, std::string_view content_type, std::optional<std::size_t> length);

// {"error":{"code":..,"message":..,"status":..}}, compact.
std::string error_document(unsigned status, std::string_view message);

// The length of the longest prefix of `pending` that ends an event ("\n\n" or "\r\n\r\n"),
// looking only at line feeds from `from` on; 0 when none does.
std::size_t complete_events(std::string_view pending, std::size_t from);

}  // namespace zanvel::cloud_coding::wire
