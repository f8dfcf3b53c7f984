#include "app/shell/gl_rendering.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

TEST(GlRenderingTest, OnlyMesasCpuRasterisersCountAsSoftware) {
  struct Case {
    const char* driver;
    GlRendering rendering;
  };
  for (const Case& c : {Case{"swrast", GlRendering::Software}, Case{"kms_swrast", GlRendering::Software},
                        Case{"iris", GlRendering::Hardware}, Case{"radeonsi", GlRendering::Hardware},
                        Case{"swrast_extra", GlRendering::Hardware}, Case{"", GlRendering::Hardware}}) {
    EXPECT_EQ(rendering_of_driver(c.driver), c.rendering) << c.driver;
  }
}

TEST(GlRenderingTest, RasterThreadsAreCappedUnlessTheUserChoseACount) {
  const char* before = ::getenv("LP_NUM_THREADS");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  struct Case {
    const char* set;
    const char* expected;
  };
  for (const Case& c : {Case{nullptr, kSoftwareRasterThreads}, Case{"8", "8"}, Case{"0", "0"}}) {
    if (c.set) ::setenv("LP_NUM_THREADS", c.set, 1);
    else ::unsetenv("LP_NUM_THREADS");
    limit_software_raster_threads();
    const char* now = ::getenv("LP_NUM_THREADS");
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, c.expected) << (c.set ? c.set : "unset");
  }
  if (saved) ::setenv("LP_NUM_THREADS", saved->c_str(), 1);
  else ::unsetenv("LP_NUM_THREADS");
}

}  // namespace
}  // namespace zanvel::shell
