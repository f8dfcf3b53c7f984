#include "platform/linux/atspi/address.h"

#include "core/files/unicode_text.h"

namespace zanvel::platform::atspi {

std::optional<std::string> address_of(std::string_view value) {
  std::string_view trimmed = files::trim_unicode(value);
  if (trimmed.empty() || trimmed.find(' ') != std::string_view::npos) return std::nullopt;
  if (trimmed.starts_with("http://") || trimmed.starts_with("https://") ||
      trimmed.find('.') != std::string_view::npos) {
    return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace zanvel::platform::atspi
