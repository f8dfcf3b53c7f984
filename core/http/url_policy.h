// The check every outbound URL passes before any traffic: it must parse, use http or https, and
// plain http is only for loopback hosts unless the request allows it. The parsed handle is what
// the transfer then uses, so the check and libcurl read the URL the same way. Safe to call from
// any thread.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "core/http/http_error.h"
#include "core/http/request.h"

namespace zanvel::http {

// 127.0.0.0/8, ::1 (with or without brackets) and "localhost", without regard to case.
bool is_loopback_host(std::string_view host);

namespace detail {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CheckedUrl {
  std::unique_ptr<CURLU, CurlUrlDeleter> handle;
  std::string host;
  bool loopback = false;
};

std::expected<CheckedUrl, HttpError> check_destination(const std::string& url, AllowPlainHttp allow);

}  // namespace detail
}  // namespace zanvel::http
