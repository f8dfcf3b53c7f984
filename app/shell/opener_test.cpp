#include "app/shell/opener.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

TEST(UrlOpener, OpensOnlyAllowedPatterns) {
  std::vector<std::string> launched;
  UrlOpener opener({"mailto:*", "tel:*", "http://*", "https://*"},
                   [&](const std::string& url) -> std::expected<void, ShellError> {
                     launched.push_back(url);
                     return {};
                   });
  for (const char* allowed : {"https://example.org/a", "http://x", "mailto:a@b.c", "tel:+100"}) {
    EXPECT_TRUE(opener.open(allowed)) << allowed;
  }
  for (const char* refused : {"file:///etc/passwd", "zanvel:open", "javascript:alert(1)", " https://x"}) {
    auto opened = opener.open(refused);
    ASSERT_FALSE(opened) << refused;
    EXPECT_EQ(opened.error().message, std::string("opener: url not allowed: ") + refused);
  }
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/a", "http://x", "mailto:a@b.c", "tel:+100"}));
}

}  // namespace
}  // namespace zanvel::shell
