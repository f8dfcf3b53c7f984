#include "app/shell/gl_rendering.h"

#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/util/launch_environment.h"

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

// Each setting's variable as `choose` leaves it: its value when the user set none, else the user's;
// programs the assistant launches see only the user's.
struct EnvCase {
  const char* set;
  const char* expected;
};

bool launched_programs_see(const std::string& entry) {
  const auto environment = util::launch_environment();
  return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

void expect_user_choice_kept(const char* variable, void (*choose)(), std::initializer_list<EnvCase> cases) {
  const char* before = ::getenv(variable);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  for (const EnvCase& c : cases) {
    if (c.set) ::setenv(variable, c.set, 1);
    else ::unsetenv(variable);
    choose();
    const char* now = ::getenv(variable);
    ASSERT_NE(now, nullptr) << variable;
    EXPECT_STREQ(now, c.expected) << variable << " " << (c.set ? c.set : "unset");
    EXPECT_EQ(launched_programs_see(std::string(variable) + "=" + now), c.set != nullptr) << variable;
  }
  if (saved) ::setenv(variable, saved->c_str(), 1);
  else ::unsetenv(variable);
}

TEST(GlRenderingTest, RasterThreadsAreCappedUnlessTheUserChoseACount) {
  expect_user_choice_kept("LP_NUM_THREADS", limit_software_raster_threads,
                          {{nullptr, kSoftwareRasterThreads}, {"8", "8"}, {"0", "0"}});
}

TEST(GlRenderingTest, WebContentPaintsOnTheCpuUnlessTheUserChose) {
  expect_user_choice_kept(kCpuPaintingVariable, paint_web_content_on_cpu, {{nullptr, "1"}, {"0", "0"}});
}

}  // namespace
}  // namespace zanvel::shell
