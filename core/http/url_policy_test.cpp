#include "core/http/url_policy.h"

#include <gtest/gtest.h>

namespace zanvel::http {
namespace {

TEST(UrlPolicyTest, KnowsLoopbackHosts) {
  for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.0.9", "::1", "[::1]", "[0:0:0:0:0:0:0:1]"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const char* host : {"128.0.0.1", "10.0.0.1", "localhost.example.com", "example.com", "[::2]", "[::ffff:127.0.0.1]",
                           "0x7f.0.0.1", "127.0.0.1.nip.io", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

struct UrlCase {
  const char* url;
  AllowPlainHttp allow;
  bool accepted;
};

TEST(UrlPolicyTest, ChecksSchemeAndHostBeforeAnyTraffic) {
  const UrlCase cases[] = {
      {"https://example.com/v1", AllowPlainHttp::No, true},
      {"http://127.0.0.1:8080/x", AllowPlainHttp::No, true},
      {"http://localhost/x", AllowPlainHttp::No, true},
      {"http://[::1]:9/x", AllowPlainHttp::No, true},
      {"http://127.1/x", AllowPlainHttp::No, true},  // libcurl reads this as 127.0.0.1
      {"http://example.com/x", AllowPlainHttp::No, false},
      {"HTTP://example.com/x", AllowPlainHttp::No, false},
      {"http://user@example.com/x", AllowPlainHttp::No, false},
      {"http://127.0.0.1.example.com/", AllowPlainHttp::No, false},
      {"http://example.com/x", AllowPlainHttp::Yes, true},
      {"ftp://example.com/x", AllowPlainHttp::Yes, false},
      {"file:///etc/passwd", AllowPlainHttp::Yes, false},
      {"not a url", AllowPlainHttp::Yes, false},
      {"//example.com/x", AllowPlainHttp::Yes, false},
  };
  for (const UrlCase& c : cases) {
    const auto checked = detail::check_destination(c.url, c.allow);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.url << (checked ? "" : ": " + checked.error().message);
    if (!checked) {
      EXPECT_EQ(checked.error().kind, HttpErrorKind::Other) << c.url;
    }
  }
}

}  // namespace
}  // namespace zanvel::http
