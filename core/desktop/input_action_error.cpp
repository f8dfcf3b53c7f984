#include "core/desktop/input_action_error.h"

#include <fmt/format.h>

namespace zanvel::desktop {

std::string InputActionError::message() const {
  struct Text {
    std::string operator()(const Unavailable& e) const {
      return fmt::format("{} is not available here: {}", e.context, e.message);
    }
    std::string operator()(const NotAllowed& e) const {
      return fmt::format("{} was not allowed", e.context);
    }
    std::string operator()(const Failed& e) const {
      return fmt::format("{} failed: {}", e.context, e.cause);
    }
  };
  return std::visit(Text{}, value_);
}

}  // namespace zanvel::desktop
