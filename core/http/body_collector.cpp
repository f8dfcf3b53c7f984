#include "core/http/body_collector.h"

namespace zanvel::http::detail {

std::size_t BodyCollector::take(std::string_view bytes) {
  if (bytes.size() > request_.max_response_bytes() - body_.size()) {
    request_.set_abort_reason(AbortReason::TooLarge);
    return 0;
  }
  body_.append(bytes);
  return bytes.size();
}

}  // namespace zanvel::http::detail
