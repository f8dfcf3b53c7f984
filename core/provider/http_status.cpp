#include "core/provider/http_status.h"

#include <limits>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::provider {
namespace {

// A text that says something: a blank one would show the user no words.
bool says_something(const nlohmann::json& value) {
  return value.is_string() && !util::trim_whitespace(value.get_ref<const std::string&>()).empty();
}

std::optional<std::string> message_of(std::string_view body) {
  auto document = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!document || !document->is_object()) return std::nullopt;
  auto error = document->find("error");
  if (error != document->end()) {
    if (says_something(*error)) return error->get<std::string>();
    if (error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && says_something(*message)) return message->get<std::string>();
    }
  }
  auto message = document->find("message");
  if (message != document->end() && says_something(*message)) return message->get<std::string>();
  return std::nullopt;
}

std::optional<std::uint16_t> status_bits(long status) {
  if (status < 0 || status > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(status);
}

}  // namespace

namespace http {

std::optional<ProviderError> error_from_status(long status, std::string_view body, std::string_view title) {
  if (status >= 200 && status <= 299) return std::nullopt;
  std::string message = message_of(body).value_or(fmt::format("{} request failed ({})", title, status));
  return ProviderError::failed(std::move(message), status_bits(status));
}

}  // namespace http

std::expected<void, ProviderError> check_status(long status, std::string_view body, std::string_view service) {
  if (auto failure = http::error_from_status(status, body, service)) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace zanvel::provider
