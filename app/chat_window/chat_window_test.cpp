#include "app/chat_window/chat_window.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"
#include "core/util/test_scratch.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::chat_window {
namespace {

namespace fs = std::filesystem;

void put_program(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms, fs::perm_options::replace);
}

TEST(CompanionApp, FoundOnPathFirstThenInTheUsersLocalBin) {
  util::testing::ScratchDir root;
  const auto exec = fs::perms::owner_all;
  const auto plain = fs::perms::owner_read | fs::perms::owner_write;
  put_program(root / "not-exec" / "zanvel-chat", plain);
  put_program(root / "bin" / "zanvel-chat", exec);
  put_program(root / "home" / ".local" / "bin" / "zanvel-chat", exec);
  fs::create_directories(root / "folder-named" / "zanvel-chat");
  const std::string not_exec = (root / "not-exec").string();
  const std::string bin = (root / "bin").string();
  const std::string folder = (root / "folder-named").string();
  const fs::path home = root / "home";

  const struct {
    std::string path_variable;
    std::optional<fs::path> home;
    std::optional<fs::path> found;
  } cases[] = {
      {not_exec + "::" + folder + ":" + bin, home, root / "bin" / "zanvel-chat"},
      {not_exec + ":" + folder, home, home / ".local" / "bin" / "zanvel-chat"},
      {"", home, home / ".local" / "bin" / "zanvel-chat"},
      {not_exec, std::nullopt, std::nullopt},
      {"", root / "nobody", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_companion(c.path_variable, c.home), c.found) << c.path_variable;
}

// A companion that is found at a fixed place and starts or fails as told.
class FakeCompanion final : public CompanionApp {
 public:
  FakeCompanion(bool installed, bool starts) : installed_(installed), starts_(starts) {}
  std::optional<std::filesystem::path> locate() const override {
    if (!installed_) return std::nullopt;
    return std::filesystem::path("/opt/zanvel-chat");
  }
  std::expected<void, std::string> start(const std::filesystem::path&) const override {
    ++starts;
    if (!starts_) return std::unexpected(std::string("Permission denied"));
    return {};
  }
  mutable int starts = 0;

 private:
  bool installed_;
  bool starts_;
};

class ChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    auto record = context::build_context();
    ASSERT_TRUE(record.has_value()) << record.error().message;
    assets_ = record->assets;
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built.has_value()) << built.error().message;
    shell_ = std::move(*built);
  }
  void pump() {
    for (int i = 0; i < 50; ++i) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  shell::AssetTable assets_{{}, {}};
  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(ChatWindowTest, TheCompanionAppIsPreferredAndTheBuiltInWindowIsTheFallback) {
  const struct {
    const char* name;
    bool installed;
    bool starts;
    bool built_in_window;
  } cases[] = {
      {"companion starts", true, true, false},
      {"companion fails to start", true, false, true},
      {"no companion", false, false, true},
  };
  for (const auto& c : cases) {
    if (auto open_window = shell_->window(windows::kChatLabel)) (void)open_window->close();
    pump();
    FakeCompanion companion(c.installed, c.starts);
    open_async(*shell_, companion);
    open_async(*shell_, companion);
    pump();
    EXPECT_EQ(companion.starts, c.installed ? 2 : 0) << c.name;
    EXPECT_EQ(shell_->window(windows::kChatLabel) != nullptr, c.built_in_window) << c.name;
  }
  std::size_t chat_windows = 0;
  for (const auto& label : shell_->labels()) chat_windows += label == windows::kChatLabel ? 1 : 0;
  EXPECT_EQ(chat_windows, 1u);
}

TEST(CentredIn, AWindowIsCentredInTheAreaAndKeptInsideItsCorner) {
  const struct {
    shell::Rect area;
    shell::Size size;
    shell::Point at;
  } cases[] = {
      {{0, 27, 1440, 873}, {820, 640}, {310, 143}},
      {{1440, 0, 1920, 1080}, {820, 640}, {1990, 220}},
      {{0, 0, 600, 400}, {820, 640}, {0, 0}},
  };
  for (const auto& c : cases) {
    const shell::Point at = windows::centred_in(c.area, c.size);
    EXPECT_EQ(at.x, c.at.x) << c.area.x;
    EXPECT_EQ(at.y, c.at.y) << c.area.x;
  }
}

// What the island leaves on the desktop while its composer is open: a large, mostly clear window
// at the top centre that the window manager would place a new window around.
TEST_F(ChatWindowTest, TheBuiltInWindowOpensCentredOnTheDisplayUnderThePointer) {
  auto island = windows::create_overlay_window(*shell_, "island", "index.html", 478, 540);
  ASSERT_TRUE(island);
  const auto area = windows::work_area_under_pointer();
  ASSERT_TRUE(area);
  ASSERT_TRUE((*island)->set_position({area->x + (area->width - 478) / 2, area->y}));
  ASSERT_TRUE((*island)->show());
  ASSERT_TRUE(shell::testing::pump_until([&] { return (*island)->is_visible().value_or(false); }));

  open(*shell_);
  auto chat = shell_->window(windows::kChatLabel);
  ASSERT_NE(chat, nullptr);
  const shell::Point wanted = windows::centred_in(*area, windows::chat_window_settings().size);
  std::pair<int, int> seen{-1, -1};
  EXPECT_TRUE(shell::testing::pump_until([&] {
    auto outer = chat->outer_position();
    if (outer) seen = {outer->x, outer->y};
    return outer && std::abs(outer->x - wanted.x) <= 1 && std::abs(outer->y - wanted.y) <= 1;
  }, std::chrono::seconds(5))) << "at " << seen.first << "," << seen.second << ", wanted " << wanted.x << "," << wanted.y;
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the built-in window stays hidden until its page has loaded, also when asked for
// again meanwhile, then shows.
TEST_F(ChatWindowTest, TheBuiltInWindowIsShownOnceItsPageHasLoaded) {
  shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(windows::kChatLabel));
  open(*shell_);
  auto chat = shell_->window(windows::kChatLabel);
  ASSERT_NE(chat, nullptr);
  loading.watch(chat);
  open(*shell_);
  EXPECT_FALSE(chat->is_visible().value_or(true)) << "shown before its page loaded";
  ASSERT_TRUE(shell::testing::pump_until([&] { return loading.finished(); })) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
}

}  // namespace
}  // namespace zanvel::chat_window
