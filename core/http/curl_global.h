// libcurl's process-wide set-up, done once before the first handle is made. Safe to call from any
// thread.
#pragma once

namespace zanvel::http::detail {

void ensure_curl_global();

}  // namespace zanvel::http::detail
