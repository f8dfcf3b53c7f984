// Collects a whole response body up to the request's size limit for an EasyRequest; above it the
// transfer fails with TooLarge. Not thread-safe: lives with its EasyRequest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/http/easy_request.h"

namespace zanvel::http::detail {

class BodyCollector {
 public:
  explicit BodyCollector(EasyRequest& request) : request_(request) {}

  std::size_t take(std::string_view bytes);
  std::string take_body() { return std::move(body_); }

 private:
  EasyRequest& request_;
  std::string body_;
};

}  // namespace zanvel::http::detail
