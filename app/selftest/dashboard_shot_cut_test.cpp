// The page cut of a screen capture under the test display: a framed window at the dashboard's
// size showing one colour gives an image of that colour only, the size of the window's inside.
// Skipped when no X11 display is available.
#include "app/selftest/dashboard_shot_cut.h"

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/dashboard/dashboard_window.h"
#include "app/selftest/window.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/platform_ports.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

using shell::testing::pump_until;

constexpr std::string_view kColour = "ff00ff";

bool shows_colour(const shell::Window& window) {
  auto image = window.capture();
  if (!image || image->width == 0 || image->height == 0) return false;
  const std::size_t centre = (static_cast<std::size_t>(image->height / 2) * image->width + image->width / 2) * 4;
  return image->rgba[centre] == 0xff && image->rgba[centre + 1] == 0x00 && image->rgba[centre + 2] == 0xff;
}

TEST(DashboardShotCut, TheCutHoldsThePageAndNoFrame) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  auto record = context::build_context();
  ASSERT_TRUE(record) << record.error().message;
  auto shell = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
  ASSERT_TRUE(shell) << shell.error().message;
  const CustomScheme boxes = window::box_scheme();
  ASSERT_TRUE((*shell)->register_scheme(boxes.name, boxes.handler));
  auto ports = app::platform_ports();
  ASSERT_TRUE(ports);
  auto displays = ports->screen->list_displays();
  ASSERT_TRUE(displays && !displays->empty());

  shell::WindowSettings settings = dashboard::dashboard_window_settings(std::nullopt);
  ASSERT_TRUE(settings.decorated);
  settings.url = window::box_url(kColour);
  auto built = (*shell)->create_window(settings);
  ASSERT_TRUE(built) << built.error().message;
  const shell::Window& shown = **built;
  ASSERT_TRUE(pump_until([&] { return shows_colour(shown); })) << "the page never showed its colour";

  auto frame = ports->screen->capture_with_own_windows({displays->front().id, false, true});
  ASSERT_TRUE(frame) << frame.error().message();
  auto cut = cut_page(shown, *frame);
  ASSERT_TRUE(cut) << cut.error();
  const shots::RgbaImage& image = cut->image;
  auto size = shown.inner_size();
  ASSERT_TRUE(size);
  ASSERT_EQ(image.width, static_cast<std::uint32_t>(size->width));
  ASSERT_EQ(image.height, static_cast<std::uint32_t>(size->height));
  std::size_t off_colour_rows = 0;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const std::uint8_t* pixel = image.rgba.data() + static_cast<std::size_t>(row) * image.width * 4;
    // The first, middle and last pixels of each row.
    for (std::uint32_t column : {0u, image.width / 2, image.width - 1}) {
      const std::uint8_t* at = pixel + static_cast<std::size_t>(column) * 4;
      if (at[0] != 0xff || at[1] != 0x00 || at[2] != 0xff) {
        ++off_colour_rows;
        break;
      }
    }
  }
  EXPECT_EQ(off_colour_rows, 0u) << "rows of the cut that are not the page";
  EXPECT_TRUE((*built)->close());
}

}  // namespace
}  // namespace zanvel::selftest::dashboard_shot
