// The sandbox origin serves its three files with their policies and nothing of the pages.
#include "app/shell/sandbox_scheme.h"

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

AssetTable scheme_assets() {
  return AssetTable({{"index.html", {"text/html", "<html></html>"}},
                     {"ink/engine.js", {"text/javascript", "var ZanvelDraw;"}},
                     {"ink/sandbox.html", {"text/html", "<html>sandbox</html>"}},
                     {"ink/sandbox.js", {"text/javascript", "frame();"}},
                     {"ink/sandbox-worker.js", {"text/javascript", "worker();"}}},
                    "default-src 'self'");
}

TEST(SandboxScheme, ServesItsFilesWithTheirPolicies) {
  AssetTable assets = scheme_assets();
  struct Case {
    const char* path;
    const char* body;
    std::string_view policy;
  };
  for (const Case& c : {Case{"/sandbox.html", "<html>sandbox</html>", kSandboxDocumentPolicy},
                        Case{"/sandbox.js", "frame();", kSandboxDocumentPolicy},
                        Case{"/sandbox-worker.js", "worker();", kSandboxWorkerPolicy}}) {
    auto served = serve_sandbox(assets, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->body, c.body);
    EXPECT_EQ(served->headers.at("Content-Security-Policy"), c.policy);
  }
  EXPECT_EQ(kSandboxDocumentPolicy.find("unsafe-eval"), std::string_view::npos);
}

TEST(SandboxScheme, ServesNothingOfThePages) {
  AssetTable assets = scheme_assets();
  for (const char* path : {"/", "/index.html", "/ink/engine.js", "/ink/sandbox.html", "/engine.js", "/sandbox.html/"}) {
    auto served = serve_sandbox(assets, path);
    ASSERT_FALSE(served) << path;
    EXPECT_EQ(served.error().message, std::string("not found: ") + path);
  }
  AssetTable empty({}, "default-src 'self'");
  EXPECT_FALSE(serve_sandbox(empty, "/sandbox.html"));
}

}  // namespace
}  // namespace zanvel::shell
