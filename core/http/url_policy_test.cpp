#include "core/http/url_policy.h"

#include <string>
#include <vector>

#include <fmt/format.h>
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

// The check keeps recent results per thread: cycling through more addresses than it keeps, in
// either order, every address still gets its own verdict, host and parsed URL.
TEST(UrlPolicyTest, EveryAddressKeepsItsOwnVerdictWhileManyAreCycled) {
  std::vector<std::string> urls;
  for (int i = 0; i < 20; ++i) {
    urls.push_back(fmt::format("http://127.0.0.{}:80{}/p?q={}", i + 1, i, i));
    urls.push_back(fmt::format("http://host{}.example.com/p", i));
    urls.push_back(fmt::format("https://host{}.example.com/p?i={}", i, i));
  }
  const auto check_all = [&](bool backwards) {
    for (std::size_t k = 0; k < urls.size(); ++k) {
      const std::size_t i = backwards ? urls.size() - 1 - k : k;
      const std::string& url = urls[i];
      const auto checked = detail::check_destination(url, AllowPlainHttp::No);
      const bool plain_remote = i % 3 == 1;
      ASSERT_EQ(checked.has_value(), !plain_remote) << url;
      if (plain_remote) continue;
      EXPECT_EQ(checked->loopback, i % 3 == 0) << url;
      const std::string host = i % 3 == 0 ? fmt::format("127.0.0.{}", i / 3 + 1) : fmt::format("host{}.example.com", i / 3);
      EXPECT_EQ(checked->host, host) << url;
      char* text = nullptr;
      ASSERT_EQ(curl_url_get(checked->handle.get(), CURLUPART_URL, &text, 0), CURLUE_OK) << url;
      EXPECT_EQ(std::string(text), url);
      curl_free(text);
    }
  };
  for (const bool backwards : {false, false, true, true}) check_all(backwards);
}

}  // namespace
}  // namespace zanvel::http
