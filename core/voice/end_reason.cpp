#include "core/voice/end_reason.h"

#include <fmt/format.h>

namespace zanvel::voice {

std::string LiveEndReason::text() const {
  switch (kind_) {
    case Kind::Refused:
      return fmt::format("Zanvel Cloud refused the Live connection ({}).", code_);
    case Kind::UsageLimit:
      return "You've used today's Zanvel Cloud usage. It resets at midnight UTC.";
    case Kind::Rejected:
      return message_;
    case Kind::Closed:
      return fmt::format("Zanvel Cloud Live connection closed ({})", code_);
    case Kind::RequestFailed:
      return "Zanvel Cloud Live request failed: " + message_;
    case Kind::TransportFailed:
      return "Zanvel Cloud Live transport failed: " + message_;
  }
  return message_;
}

bool operator==(const LiveEndReason& a, const LiveEndReason& b) {
  if (a.kind_ != b.kind_) {
    return false;
  }
  if (a.kind_ == LiveEndReason::Kind::UsageLimit) {
    return true;
  }
  return a.code_ == b.code_ && a.message_ == b.message_;
}

}  // namespace zanvel::voice
