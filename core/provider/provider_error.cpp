#include "core/provider/provider_error.h"

namespace zanvel::provider {

const std::string& ProviderError::message() const {
  if (const auto* failed = std::get_if<Failed>(&value_)) return failed->message;
  return std::get<AccountFailed>(value_).error.message;
}

std::optional<std::uint16_t> ProviderError::status() const {
  if (const auto* failed = std::get_if<Failed>(&value_)) return failed->status;
  return std::get<AccountFailed>(value_).error.status;
}

}  // namespace zanvel::provider
