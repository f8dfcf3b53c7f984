// InputActionError: the one error of the desktop ports and of the focused-field reader, with the
// display text that callers hand to the model or the user unchanged. A plain value.
#pragma once

#include <string>
#include <variant>

namespace zanvel::desktop {

class InputActionError {
 public:
  // "{context} is not available here: {message}"
  struct Unavailable {
    std::string context;
    std::string message;
  };
  // "{context} was not allowed"
  struct NotAllowed {
    std::string context;
  };
  // "{context} failed: {cause}"
  struct Failed {
    std::string context;
    std::string cause;
  };
  using Variant = std::variant<Unavailable, NotAllowed, Failed>;

  InputActionError(Variant value) : value_(std::move(value)) {}

  static InputActionError unavailable(std::string context, std::string message) {
    return InputActionError(Unavailable{std::move(context), std::move(message)});
  }
  static InputActionError not_allowed(std::string context) {
    return InputActionError(NotAllowed{std::move(context)});
  }
  static InputActionError failed(std::string context, std::string cause) {
    return InputActionError(Failed{std::move(context), std::move(cause)});
  }

  const Variant& value() const { return value_; }
  std::string message() const;

  friend bool operator==(const InputActionError& a, const InputActionError& b) {
    return a.message() == b.message() && a.value_.index() == b.value_.index();
  }

 private:
  Variant value_;
};

}  // namespace zanvel::desktop
