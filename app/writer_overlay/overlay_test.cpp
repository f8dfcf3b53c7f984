// The writer's two overlay windows on the test display: placed and shown by the view, hidden in
// the hidden mode, the cell keeping the last stored state, and the hand-back of the focus (without
// a target, to another window, and to a real editor while states keep coming).
#include "app/writer_overlay/overlay.h"

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/desktop_program_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "app/writer_overlay/active_window.h"
#include "app/writer_overlay/window_moves.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/util/find_in_path.h"
#include "core/util/test_scratch.h"

#include <atomic>
#include <optional>
#include <thread>

// X11 last: its macros would clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
    assets_ = record->assets;
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built);
    app_ = std::move(*built);
    // The hand-back is the process's: one left by an earlier test must not keep the bar hidden.
    reopen_bar();
    bool reopened = false;
    ASSERT_TRUE(shell::post([&reopened] { reopened = true; }));
    ASSERT_TRUE(pump_until([&] { return reopened; }));
  }

  // The window's X id, 0 when there is none.
  std::uint64_t native_of(std::string_view label) {
    auto window = app_->window(label);
    return window ? window->native_handle().value_or(0) : 0;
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

  // A small window of the app's, shown, with its X window.
  std::optional<windows::NativeWindow> open_window(const std::string& label) {
    shell::WindowSettings settings;
    settings.label = label;
    settings.title = "Test " + label;
    settings.url = shell::page_url("index.html");
    settings.size = {320, 240};
    auto window = app_->create_window(settings);
    if (!window) return std::nullopt;
    realize_window(**window);
    std::optional<windows::NativeWindow> handle;
    pump_until([&] {
      auto native = (*window)->native_handle();
      if (native) handle = *native;
      return handle.has_value();
    });
    return handle;
  }

  // Asks the window manager for `window` and waits until it is active.
  static bool make_active(windows::NativeWindow window) {
    activate_window(window);
    return pump_until([&] { return windows::read_active_window() == window; }, std::chrono::seconds(5));
  }

  // Makes `window` active and waits until a watch of the root has seen the change.
  static bool make_active_and_seen(windows::NativeWindow window) {
    bool seen = false;
    ActivationWatch witness(window, [&seen] { seen = true; });
    activate_window(window);
    return pump_until([&] { return seen; }, std::chrono::seconds(5));
  }

  shell::AssetTable assets_{{}, {}};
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

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: a new field face is shown once its page has loaded, and not at all when the face
// went off by then.
TEST_F(WriterOverlayTest, ANewFaceIsShownOnceItsPageHasLoadedUnlessTurnedOffMeanwhile) {
  writer::WriterViewState face;
  face.mode = writer::ThinkingMode{};
  face.face_visible = true;
  face.face_anchor = desktop::Rect{500, 400, 300, 60};
  for (bool off_while_loading : {false, true}) {
    SCOPED_TRACE(off_while_loading ? "off while loading" : "on");
    shell::testing::ShownWhileLoading loading(*app_, assets_, std::string(windows::kFieldFaceLabel));
    open_writer_overlays(*app_, face);
    auto window = app_->window(windows::kFieldFaceLabel);
    ASSERT_NE(window, nullptr);
    loading.watch(window);
    open_writer_overlays(*app_, face);
    EXPECT_FALSE(visible(windows::kFieldFaceLabel)) << "shown before its page loaded";
    if (off_while_loading) open_writer_overlays(*app_, writer::WriterViewState{});
    ASSERT_TRUE(pump_until([&] { return loading.finished(); })) << "never loaded";
    if (off_while_loading) {
      shell::testing::pump_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(visible(windows::kFieldFaceLabel)) << "shown after the face went off";
    } else {
      EXPECT_EQ(loading.faults(), "");
    }
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(pump_until([&] { return app_->window(windows::kFieldFaceLabel) == nullptr; }));
  }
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

// The watch follows the active window: a move or a resize of it calls, one of a window no longer
// active does not.
TEST_F(WriterOverlayTest, WindowMovesTellsEachMoveOfTheActiveWindowOnly) {
  const auto first = open_window("moves-first");
  const auto second = open_window("moves-second");
  ASSERT_TRUE(first && second);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const auto move = [&](windows::NativeWindow window, int x, int y) {
    XMoveWindow(display, static_cast<Window>(window), x, y);
    XFlush(display);
  };
  std::atomic<int> calls = 0;
  std::unique_ptr<WindowMoves> moves;
  // The active window can change for a moment under a busy display (see the test below): an
  // attempt whose move was not told is tried again, and a watch that never tells fails them all.
  for (int attempt = 1; attempt <= 3 && calls == 0; ++attempt) {
    ASSERT_TRUE(make_active_and_seen(*first));
    moves = std::make_unique<WindowMoves>();
    moves->listen([&calls] { ++calls; });
    move(*first, 140 + 20 * attempt, 160 + 20 * attempt);
    pump_until([&] { return calls > 0; }, std::chrono::seconds(5));
  }
  ASSERT_GT(calls, 0) << "a move of the active window";
  const int after_move = calls;
  XResizeWindow(display, static_cast<Window>(*first), 400, 300);
  XFlush(display);
  ASSERT_TRUE(pump_until([&] { return calls > after_move; }, std::chrono::seconds(5))) << "a resize";

  ASSERT_TRUE(make_active_and_seen(*second));
  // The window manager answers the moves in order: once the second window's call is in, so is
  // any of the first's before it.
  const auto calls_of = [&](const std::function<void()>& moves_made) {
    const int before = calls;
    moves_made();
    pump_until([&] { return calls > before; }, std::chrono::seconds(5));
    bool settled = false;
    (void)shell::post([&settled] { settled = true; });
    pump_until([&] { return settled; });
    return calls - before;
  };
  const int second_alone = calls_of([&] { move(*second, 300, 320); });
  ASSERT_GT(second_alone, 0) << "the new active window";
  EXPECT_EQ(calls_of([&] {
              move(*first, 260, 280);
              move(*second, 310, 330);
            }),
            second_alone)
      << "the window no longer active was still watched";
}

// Every watch of the root sees each change of the active window in the same dispatch: once a
// witness has seen one, so has the watch under test.
TEST_F(WriterOverlayTest, ActivationWatchCallsOnceWhenItsWindowBecomesActiveAndNeverOnceGone) {
  const auto first = open_window("watch-first");
  const auto second = open_window("watch-second");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(make_active(*first));

  int calls = 0;
  auto watch = std::make_unique<ActivationWatch>(*second, [&calls] { ++calls; });
  EXPECT_EQ(calls, 0);
  activate_window(*second);
  ASSERT_TRUE(pump_until([&] { return calls == 1; }, std::chrono::seconds(5)));
  ASSERT_TRUE(make_active_and_seen(*first));
  ASSERT_TRUE(make_active_and_seen(*second));
  EXPECT_EQ(calls, 1) << "a watch calls once";

  // Gone, a watch never calls. (It may call at once while made, should another program's window
  // on the display have handed the activation back to its window in between.)
  int gone_calls = 0;
  auto gone = std::make_unique<ActivationWatch>(*first, [&gone_calls] { ++gone_calls; });
  const int calls_while_made = gone_calls;
  gone.reset();
  ASSERT_TRUE(make_active_and_seen(*first));
  EXPECT_EQ(gone_calls, calls_while_made);

  // A watch made while its window is active calls at once, outside any event dispatch. The active
  // window can change for a moment between the witness's read and the watch's (a window of an
  // earlier test's program ending, the window manager moving the focus): an attempt that did not
  // call is tried again, and a watch that never calls at once fails every attempt.
  int at_once = 0;
  for (int attempt = 1; attempt <= 5 && at_once == 0; ++attempt) {
    ASSERT_TRUE(make_active_and_seen(*first));
    ASSERT_TRUE(make_active_and_seen(*second));
    ActivationWatch already(*second, [&at_once] { ++at_once; });
  }
  EXPECT_EQ(at_once, 1) << "the window is active already";
}

// A window the window manager never makes active (the root): the hand-back still ends, at its
// deadline.
TEST_F(WriterOverlayTest, HandBackEndsWhenTheWindowNeverBecomesActive) {
  const auto before = windows::return_focus_window();
  const windows::NativeWindow root = DefaultRootWindow(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
  windows::set_return_focus_window(root);
  auto task = runtime::spawn(*runtime_, restore_focus(*app_));
  const bool ended = pump_until([&] { return task.is_finished(); }, std::chrono::seconds(5));
  windows::set_return_focus_window(before.value_or(0));
  EXPECT_TRUE(ended);
  EXPECT_NE(windows::read_active_window(), root);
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
  }, std::chrono::seconds(3))) << "bar " << native_of(windows::kWriterLabel)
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
  // The face made with the first state shows once its page has loaded.
  EXPECT_TRUE(pump_until([&] { return visible(windows::kFieldFaceLabel); }));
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

// The X window of `pid` that the window manager made active, once one is.
std::optional<windows::NativeWindow> active_window_of(pid_t pid) {
  const auto active = windows::read_active_window();
  if (!active) return std::nullopt;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<windows::NativeWindow> found;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  if (XGetWindowProperty(display, *active, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr && count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
    found = *active;
  }
  if (data != nullptr) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  return found;
}

// Against a real GTK editor, twenty times: the bar takes the focus, the writer keeps publishing
// edit states (as its face tick does) while the bar hands the focus back, and the editor keeps it.
TEST_F(WriterOverlayTest, TwentyHandBacksToARealEditorWhileStatesKeepComing) {
  const char* path = std::getenv("PATH");
  if (!util::find_in_path("mousepad", path ? path : "")) GTEST_SKIP() << "mousepad is not installed";
  util::testing::ScratchDir home;
  shell::testing::DesktopProgram editor({"mousepad", "--disable-server"},
                                        {"XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                                         "XDG_DATA_HOME=" + (home.path() / "data").string()});
  ASSERT_TRUE(editor.started());
  std::optional<windows::NativeWindow> target;
  ASSERT_TRUE(pump_until([&] { return (target = active_window_of(editor.pid())).has_value(); }, std::chrono::seconds(20)))
      << "the editor never became active";
  auto bar_active = [&] {
    auto bar = app_->window(windows::kWriterLabel);
    auto handle = bar ? bar->native_handle() : std::expected<std::uint64_t, shell::ShellError>();
    return handle && windows::read_active_window() == *handle;
  };

  for (int round = 0; round < 20; ++round) {
    // The user's double tap: the bar may show again, then the writer's edit state.
    reopen_bar();
    store_state(*app_, editing());
    ASSERT_TRUE(pump_until(bar_active, std::chrono::seconds(5))) << "round " << round;
    ASSERT_EQ(windows::return_focus_window(), target) << "round " << round;

    std::atomic<bool> ticking{true};
    std::thread face_tick([&] {
      for (float level = 0; ticking.load(); level = level > 0.9f ? 0 : level + 0.1f) {
        writer::WriterViewState state = editing();
        state.mic_level = level;
        store_state(*app_, state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto task = runtime::spawn(*runtime_, restore_focus(*app_));
    const bool handed_back = pump_until([&] { return task.is_finished(); });
    ticking = false;
    face_tick.join();
    // Every state stored meanwhile has been laid out once this step runs.
    bool drained = false;
    ASSERT_TRUE(shell::post([&drained] { drained = true; }));
    ASSERT_TRUE(pump_until([&] { return drained; }));
    ASSERT_TRUE(handed_back) << "round " << round;
    EXPECT_FALSE(visible(windows::kWriterLabel)) << "round " << round;
    EXPECT_EQ(windows::read_active_window(), target) << "round " << round;
    store_state(*app_, writer::WriterViewState{});
  }
}

}  // namespace
}  // namespace zanvel::writer_overlay
