// The writer's two overlay windows on the test display: placed and shown by the view, hidden in
// the hidden mode, the cell keeping the last stored state, and the hand-back without a target.
#include "app/writer_overlay/overlay.h"

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "app/writer_overlay/active_window.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::writer_overlay {
namespace {

using shell::testing::pump_until;

class WriterOverlayTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    RuntimeFixture::SetUp();
    auto record = context::build_context();
    ASSERT_TRUE(record);
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built);
    app_ = std::move(*built);
  }

  bool visible(std::string_view label) {
    auto window = app_->window(label);
    return window && window->is_visible().value_or(false);
  }

  // Waits until the window `label` is shown with its corner at (x, y) and this size.
  bool placed_at(std::string_view label, int x, int y, int width, int height) {
    const bool placed = pump_until([&] {
      auto window = app_->window(label);
      if (!window || !window->is_visible().value_or(false)) return false;
      auto corner = window->outer_position();
      auto size = window->inner_size();
      return corner && size && corner->x == x && corner->y == y && size->width == width && size->height == height;
    }, std::chrono::seconds(5));
    if (!placed) print_place(label);
    return placed;
  }

  void print_place(std::string_view label) {
    auto window = app_->window(label);
    if (!window) return;
    auto corner = window->outer_position();
    auto size = window->inner_size();
    if (corner && size) {
      ADD_FAILURE() << label << " at " << corner->x << "," << corner->y << ", " << size->width << "x" << size->height;
    }
  }

  std::unique_ptr<shell::Shell> app_;
};

writer::WriterViewState editing() {
  writer::WriterViewState state;
  state.mode = writer::EditMode{"hint", {}, std::nullopt, 0, false, false};
  state.anchor = desktop::Rect{100, 300, 200, 20};
  state.face_anchor = state.anchor;
  state.face_visible = true;
  return state;
}

TEST_F(WriterOverlayTest, BarBesideTheFieldAndTheFaceBesideTheBar) {
  open_writer_overlays(*app_, editing());
  EXPECT_TRUE(placed_at(windows::kWriterLabel, 94, 227, 332, 74));
  EXPECT_TRUE(placed_at(windows::kFieldFaceLabel, 67, 239, 28, 18));

  writer::WriterViewState status;
  status.mode = writer::StatusMode{"Done."};
  status.face_visible = true;
  status.face_anchor = desktop::Rect{500, 400, 300, 60};
  status.anchor = desktop::Rect{100, 300, 200, 20};
  open_writer_overlays(*app_, status);
  // The bar shrinks to the status chip: content top 300 - 32 - 5.
  EXPECT_TRUE(placed_at(windows::kWriterLabel, 94, 257, 320, 44));
  EXPECT_TRUE(placed_at(windows::kFieldFaceLabel, 467, 406, 28, 18));

  open_writer_overlays(*app_, writer::WriterViewState{});
  EXPECT_TRUE(pump_until([&] { return !visible(windows::kWriterLabel) && !visible(windows::kFieldFaceLabel); }));
}

TEST_F(WriterOverlayTest, HiddenStateCreatesNoWindow) {
  open_writer_overlays(*app_, writer::WriterViewState{});
  shell::testing::pump_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(app_->window(windows::kWriterLabel));
  EXPECT_FALSE(app_->window(windows::kFieldFaceLabel));
}

TEST_F(WriterOverlayTest, CellKeepsTheLastStoredStateAndShowsIt) {
  writer::WriterViewState thinking;
  thinking.mode = writer::ThinkingMode{};
  store_state(*app_, editing());
  store_state(*app_, thinking);
  EXPECT_EQ(state_snapshot(), thinking);
  // Without an anchor the bar centres on the display under the pointer, 140 px from its top.
  const Area display = display_under_pointer();
  EXPECT_TRUE(placed_at(windows::kWriterLabel, static_cast<int>(display.x + (display.width - 46) / 2),
                        static_cast<int>(display.y + 140), 46, 44));
}

TEST_F(WriterOverlayTest, HandBackWithoutTargetHidesTheBarAndReturns) {
  // The remembered target is process-wide and never cleared.
  if (windows::return_focus_window()) GTEST_SKIP() << "an earlier test in this process remembered a target";
  writer::WriterViewState status;
  status.mode = writer::StatusMode{"Done."};
  open_writer_overlays(*app_, status);
  ASSERT_TRUE(pump_until([&] { return visible(windows::kWriterLabel); }));
  auto task = runtime::spawn(*runtime_, restore_focus(*app_));
  ASSERT_TRUE(pump_until([&] { return task.is_finished(); }, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(visible(windows::kWriterLabel));
}

TEST_F(WriterOverlayTest, EditBarTakesTheFocusAndHandsItBackToTheWindowBefore) {
  auto before = app_->create_window(windows::chat_window_settings());
  ASSERT_TRUE(before);
  ASSERT_TRUE((*before)->show());
  ASSERT_TRUE(pump_until([&] { return (*before)->native_handle().has_value(); }));
  ASSERT_TRUE((*before)->set_focus());
  ASSERT_TRUE(pump_until([&] {
    auto handle = (*before)->native_handle();
    return handle && windows::read_active_window() == *handle;
  }, std::chrono::seconds(3))) << *(*before)->native_handle() << " active " << windows::read_active_window().value_or(0);
  const windows::NativeWindow target = *(*before)->native_handle();

  open_writer_overlays(*app_, editing());
  ASSERT_TRUE(pump_until([&] {
    auto bar = app_->window(windows::kWriterLabel);
    auto handle = bar ? bar->native_handle() : std::expected<std::uint64_t, shell::ShellError>();
    return handle && windows::read_active_window() == *handle;
  }, std::chrono::seconds(3))) << "bar " << app_->window(windows::kWriterLabel)->native_handle().value_or(0)
                               << " active " << windows::read_active_window().value_or(0) << " target " << target;
  EXPECT_EQ(windows::return_focus_window(), target);

  auto task = runtime::spawn(*runtime_, restore_focus(*app_));
  ASSERT_TRUE(pump_until([&] { return task.is_finished(); }));
  EXPECT_FALSE(visible(windows::kWriterLabel));
  EXPECT_EQ(windows::read_active_window(), target);
}

// A state that comes after the hand-back (the face moved, the mic level fell) would show the bar
// again and take the focus from the field that the fix is typed into.
TEST_F(WriterOverlayTest, AfterTheHandBackNoEditStateShowsTheBarUntilTheUserOpensIt) {
  auto before = app_->create_window(windows::chat_window_settings());
  ASSERT_TRUE(before);
  ASSERT_TRUE(pump_until([&] { return (*before)->native_handle().has_value(); }));
  const windows::NativeWindow target = *(*before)->native_handle();
  ASSERT_TRUE(pump_until([&] { return windows::read_active_window() == target; }, std::chrono::seconds(3)));
  auto bar_active = [&] {
    auto bar = app_->window(windows::kWriterLabel);
    auto handle = bar ? bar->native_handle() : std::expected<std::uint64_t, shell::ShellError>();
    return handle && windows::read_active_window() == *handle;
  };
  open_writer_overlays(*app_, editing());
  ASSERT_TRUE(pump_until(bar_active, std::chrono::seconds(3)));
  auto task = runtime::spawn(*runtime_, restore_focus(*app_));
  ASSERT_TRUE(pump_until([&] { return task.is_finished(); }));
  ASSERT_EQ(windows::read_active_window(), target);

  writer::WriterViewState later = editing();
  later.face_anchor = desktop::Rect{104, 300, 200, 20};
  store_state(*app_, later);
  store_state(*app_, editing());
  // Main-loop steps run in order: once this one ran, both states have been laid out.
  bool laid_out = false;
  ASSERT_TRUE(shell::post([&laid_out] { laid_out = true; }));
  ASSERT_TRUE(pump_until([&] { return laid_out; }));
  EXPECT_TRUE(visible(windows::kFieldFaceLabel));
  EXPECT_FALSE(visible(windows::kWriterLabel));
  EXPECT_EQ(windows::read_active_window(), target);

  // The writer moving on shows its bar without the focus; a new edit the user asks for shows it.
  writer::WriterViewState thinking = editing();
  thinking.mode = writer::ThinkingMode{};
  store_state(*app_, thinking);
  EXPECT_TRUE(pump_until([&] { return visible(windows::kWriterLabel); }));
  EXPECT_EQ(windows::read_active_window(), target);
  store_state(*app_, writer::WriterViewState{});
  ASSERT_TRUE(pump_until([&] { return !visible(windows::kWriterLabel); }));
  reopen_bar();
  store_state(*app_, editing());
  EXPECT_TRUE(pump_until([&] { return visible(windows::kWriterLabel); }));
}

}  // namespace
}  // namespace zanvel::writer_overlay
