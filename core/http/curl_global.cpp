#include "core/http/curl_global.h"

#include <curl/curl.h>

namespace zanvel::http::detail {

namespace {

// curl_global_cleanup is never called: handles may still be released by other statics at exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

void ensure_curl_global() { static const CurlGlobal global; }

}  // namespace zanvel::http::detail
