// The pages' own origin: embedded files served by exact path, and the page URL.
#include "app/shell/page_scheme.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zanvel::shell
