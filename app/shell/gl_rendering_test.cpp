#include "app/shell/gl_rendering.h"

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

}  // namespace
}  // namespace zanvel::shell
