// Tests of the shell's plain parts: the served files, the opener's patterns, managed states and
// deep links.
#include <gtest/gtest.h>

#include "app/shell/managed_states.h"
#include "app/shell/opener.h"
#include "app/shell/page_scheme.h"
#include "app/shell/single_instance.h"

namespace zanvel::shell {
namespace {

AssetTable sample_assets() {
  return AssetTable({{"index.html", {"text/html", "<html></html>"}},
                     {"assets/app.js", {"text/javascript", "void 0;"}}},
                    "default-src 'self'");
}

TEST(AssetTable, ServesByExactPathWithTypeAndPolicyOnDocuments) {
  AssetTable assets = sample_assets();
  for (const char* path : {"/", "/index.html"}) {
    auto page = assets.serve(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_EQ(page->headers.at("Content-Security-Policy"), "default-src 'self'");
  }
  auto script = assets.serve("/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime_type, "text/javascript");
  EXPECT_EQ(script->body, "void 0;");
  EXPECT_FALSE(script->headers.contains("Content-Security-Policy"));

  for (const char* path : {"/assets/APP.js", "/assets/app.js/", "/missing.html", "/assets"}) {
    auto missing = assets.serve(path);
    ASSERT_FALSE(missing) << path;
    EXPECT_EQ(missing.error().message, std::string("not found: ") + path);
  }
}

TEST(PageUrl, IsOfThePageSchemeNotTheDeepLinkScheme) {
  EXPECT_EQ(page_url("index.html?view=chat"), "zanvel-app://localhost/index.html?view=chat");
}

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

struct Counter {
  int value = 0;
};

TEST(ManagedStates, FirstRegistrationWinsAndLookupIsByType) {
  ManagedStates states;
  EXPECT_EQ(states.get<Counter>(), nullptr);
  auto first = std::make_shared<Counter>(Counter{1});
  EXPECT_TRUE(states.manage(first));
  EXPECT_FALSE(states.manage(std::make_shared<Counter>(Counter{2})));
  EXPECT_EQ(states.get<Counter>(), first);
  EXPECT_EQ(states.get<std::string>(), nullptr);

  auto made = states.get_or_manage<std::string>([] { return new std::string("made"); });
  EXPECT_EQ(*made, "made");
  auto again = states.get_or_manage<std::string>([] { return new std::string("other"); });
  EXPECT_EQ(again, made);
}

TEST(DeepLinks, PicksTheArgumentsOfTheScheme) {
  std::vector<std::string> args = {"--flag", "zanvel:open?x=1", "zanvel:", "zanvelx:y", "zanvel://a"};
  EXPECT_EQ(deep_links_in(args, "zanvel"), (std::vector<std::string>{"zanvel:open?x=1", "zanvel://a"}));
}

}  // namespace
}  // namespace zanvel::shell
