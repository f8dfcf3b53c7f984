// The drawing sandbox in a real WebKitGTK window: a page of the page scheme runs hostile drawing
// programs through the ink engine's sandbox frame, with the pages' real policy. Skipped when no
// X11 display is available.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/context/policy.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/shell/web_memory_watch.h"
#include "ui/embed/embedded_files.h"

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

// In the table of hostile programs: the drawing must end with some error, whichever.
constexpr const char* kAnyError = "*";

// The app's limit of a web process's memory (the shell's default), which the test's own watch
// holds at the moments the test chooses. The shell's watch looks on its own clock, so the test's
// shell holds a limit that no page reaches.
constexpr std::uint32_t kMemoryLimitMib = 2048;
constexpr std::uint32_t kShellMemoryLimitMib = 1u << 20;

// Runs one drawing in the sandbox and reports its errors and mark count as "test-result", after
// a "drawing" report at its first marks. Each chunk but the last is fed once the one before it
// was drawn, so that it ran on its own.
constexpr const char* kPageScript = R"JS(
const shell = window.__zanvelShell;
window.runDrawing = (name, chunks, limit) => {
  let code = "";
  let next = 0;
  const feed = () => {
    code += chunks[next++];
    stream.update(code, next === chunks.length);
  };
  const stream = new ZanvelDraw.Stream({
    w: 400, h: 300, layout: false, sandbox: "worker", makeSandbox: ZanvelDraw.sandboxFactory(limit),
    onDraw: () => {
      if (next === 1) shell.emit("test-result", { name, drawing: true });
      if (next < chunks.length) feed();
    },
    onDone: (report) => shell.emit("test-result", { name, errors: report.errors, marks: stream.count }),
  });
  feed();
};
shell.emit("test-result", { ready: typeof ZanvelDraw === "object" && ZanvelDraw.version });
)JS";

std::string embedded(std::string_view path) {
  const ui::EmbeddedFile* file = ui::find_embedded_file(path);
  if (file == nullptr) {
    return {};
  }
  auto plain = ui::decompress(*file);
  return plain ? *plain : std::string();
}

AssetTable sandbox_assets() {
  std::map<std::string, Asset, std::less<>> files{
      {"index.html", {"text/html", R"(<!doctype html><html><body><script src="/ink/engine.js"></script>)"
                                   R"(<script src="/test.js"></script></body></html>)"}},
      {"test.js", {"text/javascript", kPageScript}}};
  for (const char* name : {"ink/engine.js", "ink/sandbox.html", "ink/sandbox.js", "ink/sandbox-worker.js"}) {
    std::string path = std::string("/") + name;
    std::string mime = std::string_view(name).ends_with(".html") ? "text/html" : "text/javascript";
    files[name] = {mime, embedded(path)};
  }
  return AssetTable(std::move(files), context::base_policy());
}

// A loopback port that programs try to reach; it must never see a connection.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~LoopbackListener() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int port() const { return port_; }
  bool connected() const {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SandboxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = init_main_loop(); !ready) {
      GTEST_SKIP() << ready.error().message;
    }
    if (embedded("/ink/sandbox-worker.js").empty()) {
      GTEST_SKIP() << "the page bundle holds no sandbox files";
    }
    PermissionTable permissions;
    permissions.operations[std::string(kOpEventEmit)] = {"ink"};
    permissions.events = {{"ink", {"test-result"}}};
    ShellConfig config{sandbox_assets(), std::move(permissions), {},
                       [](const std::string&) -> std::expected<void, ShellError> { return {}; },
                       [](InvokeRequest, InvokeReply reply) { reply.send(std::unexpected(std::string("none"))); },
                       std::nullopt, kShellMemoryLimitMib};
    auto shell = Shell::create(std::move(config));
    ASSERT_TRUE(shell) << shell.error().message;
    shell_ = std::move(*shell);
    shell_->listen("test-result", {"*"}, [this](const PageEvent& event) {
      if (event.payload.contains("ready")) page_down_ = false;
      results_.push_back(event.payload);
    });
    shell_->listen(std::string(kWebProcessEndedEvent), {"ink"}, [this](const PageEvent& event) {
      page_down_ = true;
      ends_.push_back(event.payload.value("reason", ""));
    });
    WindowSettings settings;
    settings.label = "ink";
    settings.url = page_url("index.html");
    settings.size = {320, 240};
    settings.title = "Sandbox test";
    auto window = shell_->create_window(settings);
    ASSERT_TRUE(window) << window.error().message;
    window_ = *window;
    ASSERT_TRUE(pump_until([&] { return !results_.empty(); })) << "page did not start";
    ASSERT_EQ(results_.front().value("ready", nlohmann::ordered_json()), "1.6");
  }

  void TearDown() override {
    window_.reset();
    shell_.reset();
  }

  void start_drawing(const std::string& name, const nlohmann::ordered_json& chunks, int limit) {
    results_.clear();
    ends_before_ = ends_.size();
    window_->run_script("runDrawing(" + nlohmann::ordered_json(name).dump() + ", " + chunks.dump() + ", " +
                        std::to_string(limit) + ")");
  }

  // The drawing's result; the error "web process ended (reason)" when the shell told of that end
  // first; null when neither came within the wait.
  nlohmann::ordered_json result_of(const std::string& name) {
    nlohmann::ordered_json found;
    pump_until([&] {
      for (const auto& result : results_) {
        if (result.value("name", "") == name && result.contains("errors")) {
          found = result;
          return true;
        }
      }
      if (ends_.size() > ends_before_) {
        found = {{"name", name}, {"errors", {"web process ended (" + ends_.back() + ")"}}, {"marks", 0}};
        return true;
      }
      return false;
    }, 15s);
    return found;
  }

  nlohmann::ordered_json draw(const std::string& name, const nlohmann::ordered_json& chunks, int limit = 1500) {
    start_drawing(name, chunks, limit);
    return result_of(name);
  }

  bool reported_drawing(const std::string& name) const {
    for (const auto& result : results_) {
      if (result.value("name", "") == name && result.value("drawing", false)) return true;
    }
    return false;
  }

  // Looks at the web processes' memory at once, as the app's watch does every few seconds; when
  // that ends the page's web process, waits until the shell has told of it (the end of a large
  // process can take seconds).
  void let_the_memory_watch_look() {
    const std::size_t before = ends_.size();
    WebMemoryWatch watch(kMemoryLimitMib);
    if (watch.look() > 0) {
      EXPECT_TRUE(pump_until([&] { return ends_.size() > before; })) << "the shell never told of the end";
    }
  }

  // True once the page is up: at once when its web process did not end, else when the reloaded
  // page has said it is ready.
  bool page_up() {
    return pump_until([&] { return !page_down_; }, 30s);
  }

  std::unique_ptr<Shell> shell_;
  std::shared_ptr<Window> window_;
  std::vector<nlohmann::ordered_json> results_;
  // The reasons the shell gave for each end of the page's web process, in order.
  std::vector<std::string> ends_;
  std::size_t ends_before_ = 0;
  bool page_down_ = false;
};

TEST_F(SandboxWindowTest, HostileProgramsAreStoppedAndTheNextDrawingWorks) {
  LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  struct Case {
    std::string name;
    nlohmann::ordered_json chunks;
    std::string error;
    int marks;
  };
  const Case cases[] = {
      {"endless loop", {"dot(1, 1)\nstep(1)\n", "while (true) {}\n"},
       "the drawing program ran longer than 1500 ms and was stopped (kept what it drew before)", 1},
      {"endless marks", {"while (true) { const t = Date.now(); while (Date.now() - t < 5) {} dot(1, 1) }\n"}, "the program ran too long", -1},
      {"fetch", {"fetch('" + url + "')\n"}, "code stopped", 0},
      {"xhr", {"new XMLHttpRequest().open('GET', '" + url + "')\n"}, "code stopped", 0},
      {"websocket", {"new WebSocket('ws://127.0.0.1:" + std::to_string(listener.port()) + "/')\n"}, "code stopped", 0},
      {"import scripts", {"importScripts('" + url + "a.js')\n"}, "code stopped", 0},
      {"import", {"import('" + url + "m.js').catch(() => 0)\n"}, "", 0},
      {"timer", {"setTimeout(() => dot(1, 1), 0)\n"}, "code stopped", 0},
      {"document", {"document.title = 'x'\n"}, "code stopped", 0},
      {"parent", {"parent.postMessage('x', '*')\n"}, "code stopped", 0},
      {"forged reply", {"Object.getPrototypeOf(self).postMessage.call(self, { type: 'result', id: 99 })\nwhile (true) {}\n"},
       kAnyError, 0},
      {"constructor", {"self.constructor.prototype.fetch.call(self, '" + url + "').catch(() => 0)\n"}, "", 0},
      {"huge array", {"new Uint8Array(4 * 1024 * 1024 * 1024)\n"}, "", 0},
      // The memory watch may end the grown web process; it looks right after the drawing.
      {"growing heap", {"const a = []\nwhile (true) a.push(new Array(1e6).fill(1))\n"}, kAnyError, 0},
      {"long limit", {"dot(1, 1)\nstep(1)\n", "while (true) {}\n"},
       "the drawing program ran longer than 3000 ms and was stopped (kept what it drew before)", 1},
  };
  for (const Case& c : cases) {
    auto result = draw(c.name, c.chunks, c.name == "long limit" ? 3000 : 1500);
    ASSERT_FALSE(result.is_null()) << c.name << ": no result";
    std::string errors = result["errors"].dump();
    if (c.error == kAnyError) {
      EXPECT_FALSE(result["errors"].empty()) << c.name;
    } else if (!c.error.empty()) {
      EXPECT_NE(errors.find(c.error), std::string::npos) << c.name << ": " << errors;
    }
    if (c.marks >= 0) {
      EXPECT_EQ(result["marks"], c.marks) << c.name << ": " << errors;
    }
    // Its verdict now, not seconds later under the next drawing.
    if (c.name == "growing heap") let_the_memory_watch_look();
    ASSERT_TRUE(page_up()) << c.name << ": the page did not load again";
    auto next = draw(c.name + " then", {"dot(2, 2)\ndot(3, 3)\n"});
    EXPECT_EQ(next["marks"], 2) << c.name << ": the next drawing " << next.dump();
    EXPECT_TRUE(next["errors"].empty()) << c.name << ": the next drawing " << next.dump();
  }
  EXPECT_FALSE(listener.connected());
}

// The drawing's own limit is far past the test's wait: only the shell's word of the end answers it.
TEST_F(SandboxWindowTest, ADrawingInFlightWhenItsWebProcessEndsIsAnsweredAtOnceAndTheNextOneDraws) {
  start_drawing("endless", {"dot(1, 1)\nstep(1)\n", "while (true) {}\n"}, 600000);
  ASSERT_TRUE(pump_until([&] { return reported_drawing("endless"); })) << "the drawing never started";
  {
    // The watch's own way to end a web process, with every one past its limit.
    WebMemoryWatch watch(0);
    ASSERT_GE(watch.look(), 1);
  }
  auto lost = result_of("endless");
  ASSERT_FALSE(lost.is_null()) << "the shell never told of the end";
  EXPECT_EQ(lost["errors"], nlohmann::ordered_json({"web process ended (it crashed)"}));

  ASSERT_TRUE(page_up()) << "the page did not load again";
  auto next = draw("after the end", {"dot(2, 2)\ndot(3, 3)\n"});
  EXPECT_EQ(next["marks"], 2) << next.dump();
  EXPECT_TRUE(next["errors"].empty()) << next.dump();
  EXPECT_EQ(ends_.size(), 1u);
}

}  // namespace
}  // namespace zanvel::shell
