// Offscreen renders of the setup window against the committed golden images in setup/golden
// (ZANVEL_UPDATE_GOLDEN=1 writes them anew).
#include "setup/render.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "build_paths.h"

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

const Fonts& dejavu() {
  static const Fonts fonts = [] {
    const char* regular[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    const char* bold[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    return Fonts{load_fonts(regular), load_fonts(bold)};
  }();
  return fonts;
}

class NoWindow : public WindowPort {
 public:
  void destroy() override {}
  void start_drag() override {}
  bool installed() override { return false; }
  EventReceiver start_worker(bool) override { return make_channel({}).second; }
  void launch(const std::filesystem::path&) override {}
};

SetupWindowState qa_state(QaState qa, float scale, bool installed = false) {
  SetupOptions options;
  options.qa_state = qa;
  return SetupMachine::initial_state(options, installed, false, scale, 0.0);
}

Surface draw(SetupWindowState&& state, const Fonts& fonts) {
  const PixelSize size = pixmap_size(state.scale);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  render(state, fonts, 0.0, surface.get());
  return surface;
}

// Counts the pixels that differ from the golden image; -1 when it is missing or of another size.
long differing_pixels(cairo_surface_t* actual, const fs::path& golden) {
  Surface expected(cairo_image_surface_create_from_png(golden.c_str()));
  if (cairo_surface_status(expected.get()) != CAIRO_STATUS_SUCCESS) return -1;
  const int width = cairo_image_surface_get_width(actual), height = cairo_image_surface_get_height(actual);
  if (cairo_image_surface_get_width(expected.get()) != width || cairo_image_surface_get_height(expected.get()) != height) return -1;
  long differing = 0;
  for (int y = 0; y < height; ++y) {
    const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(actual) + y * cairo_image_surface_get_stride(actual));
    const auto* e = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(expected.get()) +
                                                           y * cairo_image_surface_get_stride(expected.get()));
    for (int x = 0; x < width; ++x) differing += a[x] != e[x];
  }
  return differing;
}

void expect_golden(cairo_surface_t* surface, const std::string& name) {
  const fs::path golden = fs::path(ZANVEL_SOURCE_DIR) / "setup/golden" / (name + ".png");
  if (const char* update = std::getenv("ZANVEL_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    ASSERT_EQ(cairo_surface_write_to_png(surface, golden.c_str()), CAIRO_STATUS_SUCCESS);
    return;
  }
  const long differing = differing_pixels(surface, golden);
  if (differing != 0) cairo_surface_write_to_png(surface, (fs::path(std::getenv("HOME")) / (name + ".png")).c_str());
  EXPECT_EQ(differing, 0) << name << ": the render is kept in the test's HOME";
}

std::uint8_t alpha_at(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  return cairo_image_surface_get_data(surface)[y * cairo_image_surface_get_stride(surface) + x * 4 + 3];
}

TEST(SetupRenderTest, EachQaStateAtBothScales) {
  using P = QaState::Phase;
  const std::pair<QaState, const char*> states[] = {
      {{P::Waking}, "waking"},        {{P::Idle}, "idle"},         {{P::Installing, 0.3f}, "installing-30"},
      {{P::Installing, 0.7f}, "installing-70"}, {{P::Finished}, "finished"}, {{P::Failed}, "failed"}};
  for (float scale : {1.0f, 1.5f}) {
    for (const auto& [qa, name] : states) {
      Surface surface = draw(qa_state(qa, scale), dejavu());
      const PixelSize size = pixmap_size(scale);
      ASSERT_EQ(cairo_image_surface_get_width(surface.get()), size.width);
      EXPECT_EQ(alpha_at(surface.get(), 0, 0), 0) << "the corners stay transparent";
      EXPECT_EQ(alpha_at(surface.get(), size.width / 2, size.height / 2), 255);
      expect_golden(surface.get(), std::string(name) + (scale == 1.0f ? "" : "@1.5x"));
    }
  }
  EXPECT_EQ(pixmap_size(1.5f).width, 660);
  EXPECT_EQ(pixmap_size(1.5f).height, 480);
}

TEST(SetupRenderTest, UpdateWordingFocusAndHover) {
  SetupWindowState state = qa_state({QaState::Phase::Idle}, 1.0f, true);
  NoWindow window;
  SetupMachine machine(std::move(state), window);
  machine.key(Key::Tab);
  machine.key(Key::Tab);
  machine.pointer_moved(414, 26);
  expect_golden(draw(std::move(machine.state()), dejavu()).get(), "idle-update-focus-hover");
}

TEST(SetupRenderTest, WithoutFontsNoTextIsDrawn) {
  for (QaState::Phase phase : {QaState::Phase::Idle, QaState::Phase::Installing}) {
    Surface plain = draw(qa_state({phase, 0.0f}, 1.0f), Fonts{});
    expect_golden(plain.get(), phase == QaState::Phase::Idle ? "idle-no-font" : "installing-0-no-font");
  }
}

TEST(SetupRenderTest, AFailureOfFourLinesShowsThree) {
  SetupWindowState state = qa_state({QaState::Phase::Failed}, 1.0f);
  state.phase.text =
      "file operation failed: write /home/someone/.local/bin/zanvel.tmp: No space left on device (os error 28) while "
      "the install folder was being prepared for the new program";
  const std::vector<std::string> lines = wrap_message(dejavu().body(), state.phase.text, 1.0f);
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_LE(dejavu().body()->measure(line, 12.5f), 368.0f) << line;
  expect_golden(draw(std::move(state), dejavu()).get(), "failed-four-lines");
  // One long word stays whole on its line.
  const std::string word(120, 'x');
  EXPECT_EQ(wrap_message(dejavu().body(), "  " + word + "\n", 1.0f), std::vector<std::string>{word});
}

}  // namespace
}  // namespace zanvel::installer
