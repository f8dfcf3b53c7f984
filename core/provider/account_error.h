// The failure of an account or gateway call, as the model providers pass it on. A plain value;
// safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zanvel::provider {

// The text shown to the user and the HTTP status when one was received.
struct AccountError {
  std::string message{};
  std::optional<std::uint16_t> status{};

  friend bool operator==(const AccountError&, const AccountError&) = default;
};

inline AccountError sign_in_first() { return AccountError{"Sign in to Zanvel first", std::nullopt}; }

}  // namespace zanvel::provider
