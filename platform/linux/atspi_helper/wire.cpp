#include "platform/linux/atspi_helper/wire.h"

namespace zanvel::platform::atspi_helper {

std::string encode(const HelperMessage& message) {
  std::string line = json::write_record(message);
  line += '\n';
  return line;
}

std::expected<HelperMessage, std::string> decode(std::string_view line) {
  auto read = json::read_record<HelperMessage>(line);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

CallFailure failure_of(std::uint64_t id, const desktop::InputActionError& error) {
  using E = desktop::InputActionError;
  return std::visit(
      [id](const auto& value) -> CallFailure {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, E::Unavailable>)
          return {id, ErrorKind::Unavailable, value.context, value.message};
        if constexpr (std::is_same_v<V, E::NotAllowed>) return {id, ErrorKind::NotAllowed, value.context, ""};
        if constexpr (std::is_same_v<V, E::Failed>) return {id, ErrorKind::Failed, value.context, value.cause};
      },
      error.value());
}

desktop::InputActionError error_of(const CallFailure& failure) {
  using E = desktop::InputActionError;
  switch (failure.error) {
    case ErrorKind::Unavailable:
      return E::unavailable(failure.context, failure.detail);
    case ErrorKind::NotAllowed:
      return E::not_allowed(failure.context);
    case ErrorKind::Failed:
      break;
  }
  return E::failed(failure.context, failure.detail);
}

void LineBuffer::append(std::string_view bytes) {
  if (overflowed_) return;
  pending_.append(bytes);
  if (pending_.find('\n', scanned_) == std::string::npos && pending_.size() > kLineLimit) {
    overflowed_ = true;
    pending_.clear();
  }
}

std::optional<std::string> LineBuffer::next_line() {
  const std::size_t end = pending_.find('\n', scanned_);
  if (end == std::string::npos) {
    scanned_ = pending_.size();
    return std::nullopt;
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  scanned_ = 0;
  return line;
}

}  // namespace zanvel::platform::atspi_helper
