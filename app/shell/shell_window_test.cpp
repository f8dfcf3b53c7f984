// Real windows under the test display: a page of the page scheme, commands from the page, events
// both ways, refusals, and navigation away refused. Skipped when no X11 display is available.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/pump_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "build_paths.h"
#include "platform/linux/activity/activity_calls.h"
#include "platform/linux/atspi_helper/helper_client.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_for;
using shell::testing::pump_until;

// The page: reports each step as an event "test-result" so the test sees what the page saw.
constexpr const char* kPageScript = R"JS(
const shell = window.__zanvelShell;
const report = (payload) => shell.emit("test-result", payload);
shell.listen("ping", (event) => report({ got: "ping", payload: event.payload }))
  .then(() => report({ listening: true }));
window.runInvoke = (command, args) =>
  shell.invoke(command, args).then((value) => report({ ok: true, value }),
                                   (error) => report({ ok: false, error }));
)JS";

// A frame of the drawing sandbox's origin that posts to the page API's message handler wherever
// it finds one, as code that reached the frame would, then tells the page what it found.
constexpr const char* kFramePostsScript = R"JS(
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.zanvelShell;
if (channel) {
  channel.postMessage(JSON.stringify({ kind: "emit", event: "test-result", payload: { fromFrame: true } }));
  channel.postMessage(JSON.stringify({ kind: "invoke", command: "echo", args: { fromFrame: true } }));
}
parent.postMessage(channel ? "posted" : "no handler", "*");
)JS";

// A frame of the page's own origin that calls the page's API through its parent, as code that got
// such a frame into a page would.
constexpr const char* kSameOriginFrameScript = R"JS(
parent.__zanvelShell.emit("test-result", { sameOriginFrame: "reached the page API" });
parent.postMessage("same-origin frame ran", "*");
)JS";

constexpr const char* kFrameWatchScript = R"JS(
window.addEventListener("message", (event) => window.__zanvelShell.emit("test-result", { frameSaid: event.data }));
)JS";

AssetTable test_assets() {
  return AssetTable(
      {{"index.html", {"text/html", R"(<!doctype html><html><body><a id="out" target="_blank"></a>)"
                                    R"(<script src="/app.js"></script></body></html>)"}},
       {"app.js", {"text/javascript", kPageScript}},
       {"framed.html", {"text/html", R"(<!doctype html><html><body><script src="/app.js"></script>)"
                                     R"(<script src="/frame-watch.js"></script>)"
                                     R"(<iframe src="zanvel-sandbox://localhost/sandbox.html"></iframe></body></html>)"}},
       {"frame-watch.js", {"text/javascript", kFrameWatchScript}},
       {"framed-own-origin.html", {"text/html", R"(<!doctype html><html><body><script src="/app.js"></script>)"
                                                R"(<script src="/frame-watch.js"></script>)"
                                                R"(<iframe src="/reach.html"></iframe></body></html>)"}},
       {"reach.html", {"text/html", R"(<!doctype html><html><body><script src="/reach.js"></script></body></html>)"}},
       {"reach.js", {"text/javascript", kSameOriginFrameScript}},
       {"ink/sandbox.html", {"text/html", R"(<!doctype html><html><body><script src="sandbox.js"></script></body></html>)"}},
       {"ink/sandbox.js", {"text/javascript", kFramePostsScript}}},
      // Frames of the page's own origin pass this policy, so that only the shell's own check keeps them out.
      "default-src 'self'; script-src 'self'; frame-src 'self' zanvel-sandbox://localhost");
}

class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = init_main_loop(); !ready) {
      GTEST_SKIP() << ready.error().message;
    }
    PermissionTable permissions;
    for (auto op : {kOpEventListen, kOpEventUnlisten, kOpEventEmit}) {
      permissions.operations[std::string(op)] = {"full", "narrow"};
    }
    permissions.commands = {{"full", CommandScope::All, {}}, {"narrow", CommandScope::Listed, {"other"}}};
    permissions.events = {{"full", {"test-result"}}, {"narrow", {"test-result"}}};
    ShellConfig config{test_assets(), std::move(permissions), {"https://*"},
                       [this](const std::string& url) -> std::expected<void, ShellError> {
                         opened_.push_back(url);
                         return {};
                       },
                       [this](InvokeRequest request, InvokeReply reply) { answer(std::move(request), std::move(reply)); },
                       std::nullopt};
    auto shell = Shell::create(std::move(config));
    ASSERT_TRUE(shell) << shell.error().message;
    shell_ = std::move(*shell);
    shell_->listen("test-result", {"*"}, [this](const PageEvent& event) { results_.push_back(event); });
  }

  void TearDown() override { shell_.reset(); }

  // "echo" answers its arguments with the window label, from another thread; "fail" fails.
  void answer(InvokeRequest request, InvokeReply reply) {
    if (request.args.contains("fromFrame")) ++answered_;
    if (request.command == "fail") {
      reply.send(std::unexpected(std::string("it failed on purpose")));
      return;
    }
    std::thread([request = std::move(request), reply = std::move(reply)]() mutable {
      reply.send(nlohmann::ordered_json{{"args", request.args}, {"label", request.window_label}});
    }).detach();
  }

  std::shared_ptr<Window> open_page(const std::string& label) {
    return open_page_with([&label](WindowSettings& settings) { settings.label = label; });
  }

  // Opens the test page in a window labelled "full" unless `adjust` says otherwise.
  std::shared_ptr<Window> open_page_with(const std::function<void(WindowSettings&)>& adjust) {
    bool loaded = false;
    WindowSettings settings;
    settings.label = "full";
    settings.url = page_url("index.html");
    settings.size = {320, 240};
    adjust(settings);
    settings.title = "Test " + settings.label;
    settings.on_page_load = [&loaded](Window&, PageLoad load) { loaded = loaded || load == PageLoad::Finished; };
    auto window = shell_->create_window(settings);
    EXPECT_TRUE(window) << window.error().message;
    if (!window) {
      return nullptr;
    }
    EXPECT_TRUE(pump_until([&] { return loaded && has_result("listening"); })) << "page did not start";
    return *window;
  }

  bool has_result(const std::string& key) const {
    for (const auto& event : results_) {
      if (event.payload.contains(key)) {
        return true;
      }
    }
    return false;
  }

  std::optional<PageEvent> wait_result(const std::string& key) {
    std::optional<PageEvent> found;
    pump_until([&] {
      for (const auto& event : results_) {
        if (event.payload.contains(key)) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::unique_ptr<Shell> shell_;
  std::vector<PageEvent> results_;
  std::vector<std::string> opened_;
  // Commands that came from the frame of the framed page.
  std::atomic<int> answered_ = 0;
};

TEST_F(ShellWindowTest, PageOfThePageSchemeLoadsInARealWindow) {
  auto window = open_page("full");
  ASSERT_TRUE(window);
  EXPECT_EQ(*window->current_url(), "zanvel-app://localhost/index.html");
  EXPECT_EQ(shell_->window("full"), window);
  EXPECT_TRUE(*window->is_visible());
  EXPECT_TRUE(window->native_handle());
  EXPECT_EQ(results_.front().window_label, "full");

  WindowSettings same_label;
  same_label.label = "full";
  same_label.url = page_url("index.html");
  auto again = shell_->create_window(same_label);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window labelled 'full' exists already");

  window->close();
  EXPECT_TRUE(window->is_closed());
  EXPECT_EQ(shell_->window("full"), nullptr);
  EXPECT_FALSE(window->show());
}

// A window's close hook runs once, whichever way it goes: the window manager's close, close(),
// or the shell going away.
TEST_F(ShellWindowTest, TheCloseHookRunsOnceHoweverTheWindowGoes) {
  int by_user = 0;
  auto user_closed = open_page_with([&](WindowSettings& settings) { settings.on_closed = [&] { ++by_user; }; });
  ASSERT_TRUE(user_closed);
  gtk_window_close(GTK_WINDOW(user_closed->gtk_window()));
  EXPECT_TRUE(pump_until([&] { return user_closed->is_closed(); }));
  EXPECT_EQ(by_user, 1);
  user_closed->close();
  EXPECT_EQ(by_user, 1);

  int by_call = 0;
  auto closed = open_page_with([&](WindowSettings& settings) { settings.on_closed = [&] { ++by_call; }; });
  ASSERT_TRUE(closed);
  closed->close();
  closed->close();
  EXPECT_EQ(by_call, 1);

  int with_shell = 0;
  ASSERT_TRUE(open_page_with([&](WindowSettings& settings) { settings.on_closed = [&] { ++with_shell; }; }));
  shell_.reset();
  EXPECT_EQ(with_shell, 1);
}

// The shell's windows are on the accessibility desktop: another process (the desktop ports'
// helper, as the app runs it) finds the window's frame by its title and reads it.
TEST_F(ShellWindowTest, AWindowIsOnTheAccessibilityDesktopForOtherProcesses) {
  auto window = open_page("full");
  ASSERT_TRUE(window);
  platform::atspi_helper::HelperClient helper{std::filesystem::path(ZANVEL_BINARY)};
  const platform::activity::WalkRequest request{static_cast<std::uint32_t>(::getpid()), "Test full", false};
  std::atomic<bool> found = false;
  std::atomic<bool> done = false;
  std::string last;
  // The main thread keeps serving the window's accessible objects meanwhile.
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!found && std::chrono::steady_clock::now() < until) {
      auto walked = helper.call<platform::activity::WalkResult>("walk", platform::activity::kWalkCall, request, 3s);
      last = walked ? walked->text : walked.error().message();
      found = walked && walked->text.find("Test full") != std::string::npos;
      if (!found) std::this_thread::sleep_for(100ms);
    }
    done = true;
  });
  pump_until([&] { return done.load(); }, 30s);
  reader.join();
  EXPECT_TRUE(found) << "the window's frame was not found; last read: " << last;
}

// The test display (Xvfb) has no GPU: its OpenGL is Mesa's CPU rasteriser.
TEST_F(ShellWindowTest, ViewsOfASoftwareRenderedDisplayDrawWithoutCompositing) {
  ASSERT_EQ(shell_->gl_rendering(), GlRendering::Software);
  auto window = open_page("full");
  ASSERT_TRUE(window);
  WebKitSettings* settings = webkit_web_view_get_settings(window->web_view());
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// A desktop that turns blinking off would have WebKit redraw the caret on every frame.
TEST_F(ShellWindowTest, CaretHoldsStillWhateverTheDesktopAsks) {
  GtkSettings* settings = gtk_settings_get_default();
  for (gboolean desktop_blink : std::initializer_list<gboolean>{TRUE, FALSE}) {
    g_object_set(settings, "gtk-cursor-blink", desktop_blink, "gtk-cursor-blink-time", 1200, nullptr);
    ShellConfig config{test_assets(), {}, {}, {}, {}, std::nullopt};
    auto shell = Shell::create(std::move(config));
    ASSERT_TRUE(shell) << shell.error().message;
    gboolean blink = FALSE;
    int period = 0;
    g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &period, nullptr);
    EXPECT_TRUE(blink) << desktop_blink;
    EXPECT_EQ(period, G_MAXINT) << desktop_blink;
  }
}

// A transparent window shows what lies behind its clear parts, also after its page stops covering them.
TEST_F(ShellWindowTest, TransparentWindowShowsTheWindowBehindItsClearParts) {
  WindowSettings behind;
  behind.label = "behind";
  behind.url = page_url("index.html");
  behind.size = {200, 160};
  behind.position = Point{300, 300};
  behind.decorated = false;
  behind.background = Rgba{0, 200, 0, 255};
  ASSERT_TRUE(shell_->create_window(behind));
  auto overlay = open_page_with([](WindowSettings& settings) {
    settings.size = {200, 160};
    settings.position = Point{300, 300};
    settings.decorated = false;
    settings.always_on_top = true;
    settings.transparent = true;
  });
  ASSERT_TRUE(overlay);
  overlay->run_script(
      "const box = document.createElement('div');"
      "box.style.cssText = 'position:fixed;left:0;top:0;width:40px;height:40px;background:#d00000';"
      "document.body.appendChild(box);");
  auto pixel = [](const Image& image, int x, int y) {
    const auto* at = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return Rgba{at[0], at[1], at[2], at[3]};
  };
  auto near = [](Rgba a, Rgba b) {
    return std::abs(a.red - b.red) < 24 && std::abs(a.green - b.green) < 24 && std::abs(a.blue - b.blue) < 24;
  };
  EXPECT_TRUE(pump_until([&] {
    auto image = overlay->capture();
    if (!image || image->width < 100 || image->height < 100) return false;
    return near(pixel(*image, 10, 10), Rgba{208, 0, 0, 255}) && near(pixel(*image, 150, 120), Rgba{0, 200, 0, 255});
  })) << "the red box over the green window behind never showed";

  // Shrinking the box must clear what it covered, not leave its old pixels behind.
  overlay->run_script("document.body.lastChild.style.width = '20px'; document.body.lastChild.style.height = '20px';");
  EXPECT_TRUE(pump_until([&] {
    auto image = overlay->capture();
    return image && near(pixel(*image, 30, 30), Rgba{0, 200, 0, 255}) && near(pixel(*image, 10, 10), Rgba{208, 0, 0, 255});
  })) << "the part the red box left still shows red";
}

// The pointer as the user moves it and presses its first button, through XTest.
class TestPointer {
 public:
  TestPointer() : display_(XOpenDisplay(nullptr)) {}
  ~TestPointer() {
    if (display_ == nullptr) return;
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }
  void move_to(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// A move follows the pointer only while the press that started it lasts: a move asked for once
// the button is up again (a quick click on a busy machine) is dropped.
TEST_F(ShellWindowTest, AWindowMovesWithThePointerOnlyWhileTheButtonIsDown) {
  TestPointer pointer;
  ASSERT_TRUE(pointer.open());
  auto window = open_page_with([](WindowSettings& settings) {
    settings.position = Point{300, 300};
    settings.decorated = false;
  });
  ASSERT_TRUE(window);
  auto at = [&] { return window->outer_position().value_or(Point{-1, -1}); };
  ASSERT_TRUE(pump_until([&] { return at().x == 300 && at().y == 300; })) << at().x << "," << at().y;

  struct Case {
    const char* what;
    bool button_down;
    Point expected;
  };
  for (const Case& c : {Case{"button up", false, {300, 300}}, Case{"button down", true, {500, 450}}}) {
    pointer.move_to(400, 400);
    if (c.button_down) pointer.button(true);
    pump_for(200ms);
    ASSERT_TRUE(window->start_dragging()) << c.what;
    pump_for(300ms);
    for (int step = 1; step <= 10; ++step) {
      pointer.move_to(400 + 20 * step, 400 + 15 * step);
      pump_for(30ms);
    }
    pump_for(500ms);
    const Point moved = at();
    pointer.button(false);
    pump_for(300ms);
    EXPECT_EQ(moved.x, c.expected.x) << c.what;
    EXPECT_EQ(moved.y, c.expected.y) << c.what;
    // After the release the window stays where it is, wherever the pointer goes.
    pointer.move_to(100, 100);
    pump_for(500ms);
    EXPECT_EQ(at().x, moved.x) << c.what << ": the window follows the pointer after the release";
    ASSERT_TRUE(window->set_position({300, 300}));
    pump_until([&] { return at().x == 300 && at().y == 300; });
  }
}

TEST_F(ShellWindowTest, InvokeResolvesWithTheReplyOrRejectsWithTheMessage) {
  auto window = open_page("full");
  ASSERT_TRUE(window);
  window->run_script(R"(runInvoke("echo", { fooBar: [1, "two"] }))");
  auto reply = wait_result("ok");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->payload, (nlohmann::ordered_json{
                                {"ok", true},
                                {"value", {{"args", {{"fooBar", {1, "two"}}}}, {"label", "full"}}}}));

  results_.clear();
  window->run_script(R"(runInvoke("fail", {}))");
  auto failure = wait_result("ok");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->payload, (nlohmann::ordered_json{{"ok", false}, {"error", "it failed on purpose"}}));
}

// Only the window's own page speaks for it: a frame in it, even of the shell's sandbox origin,
// reaches no handler, and nothing it sends passes as the page's.
TEST_F(ShellWindowTest, AFrameInThePageCannotPostAsTheWindow) {
  auto window = open_page_with([](WindowSettings& settings) { settings.url = page_url("framed.html"); });
  ASSERT_TRUE(window);
  auto said = wait_result("frameSaid");
  ASSERT_TRUE(said) << "the frame never ran";
  pump_for(500ms);
  EXPECT_EQ(said->payload["frameSaid"], "no handler");
  EXPECT_FALSE(has_result("fromFrame")) << "the frame's event passed as the window's";
  EXPECT_EQ(answered_, 0) << "the frame's command reached the core";

  // The page itself still speaks.
  results_.clear();
  window->run_script(R"(runInvoke("echo", {}))");
  EXPECT_TRUE(wait_result("ok"));
}

// A frame of any shell scheme but the drawing sandbox's is never loaded, whatever the page policy allows.
TEST_F(ShellWindowTest, AFrameOfThePagesOwnOriginIsNeverLoaded) {
  auto window = open_page_with([](WindowSettings& settings) { settings.url = page_url("framed-own-origin.html"); });
  ASSERT_TRUE(window);
  pump_for(1500ms);
  EXPECT_FALSE(has_result("sameOriginFrame")) << "the frame reached the page API";
  EXPECT_FALSE(has_result("frameSaid")) << "the frame ran";
  EXPECT_EQ(*window->current_url(), "zanvel-app://localhost/framed-own-origin.html");
}

TEST_F(ShellWindowTest, CommandMissingFromTheLabelsAllowListIsRefused) {
  auto window = open_page("narrow");
  ASSERT_TRUE(window);
  window->run_script(R"(runInvoke("echo", {}))");
  auto refusal = wait_result("ok");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->payload, (nlohmann::ordered_json{
                                  {"ok", false}, {"error", "command echo not allowed for window 'narrow'"}}));
}

TEST_F(ShellWindowTest, CoreEventsReachListeningPagesToAllOrOneLabel) {
  auto full = open_page("full");
  ASSERT_TRUE(full);
  results_.clear();
  auto narrow = open_page("narrow");
  ASSERT_TRUE(narrow);
  results_.clear();

  ASSERT_TRUE(shell_->emit_to("narrow", "ping", {{"n", 1}}));
  auto one = wait_result("got");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->window_label, "narrow");
  EXPECT_EQ(one->payload["payload"], (nlohmann::ordered_json{{"n", 1}}));
  pump_for(300ms);
  EXPECT_EQ(results_.size(), 1u);

  results_.clear();
  // From another thread, as the core's services do.
  std::thread([this] { shell_->emit_all("ping", {{"n", 2}}); }).join();
  ASSERT_TRUE(pump_until([&] { return results_.size() == 2; }));
  EXPECT_NE(results_[0].window_label, results_[1].window_label);

  auto unknown = shell_->emit_to("nobody", "ping", nullptr);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "no window labelled 'nobody'");
}

// A loopback listener that only counts whether anyone connected.
class ConnectionCounter {
 public:
  ConnectionCounter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~ConnectionCounter() { ::close(fd_); }
  int port() const { return port_; }
  bool anyone_connected() const {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(ShellWindowTest, NavigationAwayFromTheShellIsRefused) {
  auto window = open_page("full");
  ASSERT_TRUE(window);
  ConnectionCounter remote;
  std::string url = "http://127.0.0.1:" + std::to_string(remote.port()) + "/";
  auto loaded = window->load_url(url);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "not a page of the shell: " + url);
  window->run_script("location.href = " + nlohmann::ordered_json(url).dump() + ";");
  pump_for(1500ms);
  EXPECT_FALSE(remote.anyone_connected());
  EXPECT_EQ(*window->current_url(), "zanvel-app://localhost/index.html");
  EXPECT_TRUE(opened_.empty());

  // The page still answers: it was never replaced.
  results_.clear();
  window->run_script(R"(runInvoke("echo", {}))");
  EXPECT_TRUE(wait_result("ok"));
}

TEST_F(ShellWindowTest, LinksGoToTheOpenerOnlyWhenTheirPatternAllows) {
  auto window = open_page("full");
  ASSERT_TRUE(window);
  window->run_script(R"(const a = document.getElementById("out");
    a.href = "file:///etc/passwd"; a.click();
    a.href = "https://example.org/help"; a.click();)");
  ASSERT_TRUE(pump_until([&] { return !opened_.empty(); }));
  pump_for(300ms);
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/help"}));
  EXPECT_EQ(shell_->labels(), (std::vector<std::string>{"full"}));
}

}  // namespace
}  // namespace zanvel::shell
