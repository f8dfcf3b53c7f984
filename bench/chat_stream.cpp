// A streaming reply in the real chat window: one reply of 100 pieces 40 ms apart from a loopback
// model, into a chat of 400 messages of 1.3 kB, one of 40 and one of 2, in one run, in a store
// that also holds 150 chats with a photo each. Per chat: the wall time of the stream, the run time
// of the main thread of the page's web process per island update (script, style, layout and the
// window's drawing alike, as the scheduler counts it in nanoseconds) over the stream, from the
// first flush's island update to the last one's (the reply's start and end are printed apart),
// and the bytes the page sends the island per update. For the store: the core's work for an
// island turn's update (the index and the changed chat read) and the page's time for a search
// keystroke. The island is a counter of
// what the chat commands hand it. Then the same page bundle in chromium, against the fake shell of
// ui/browser/chat-fake-shell.js with the same store and reply, through
// ui/browser/chat-stream-bench.mjs. Beside the flush goal, each engine's bare floor
// (bench/chat_floor_page.js): the long chat's messages as plain bubbles, the same reply grown a
// piece a step 40 ms apart with the end kept in view, its main-thread work a step timed as the
// chat's is: what the engine itself costs for that change here. The long chat's stream and the
// floor's are taken in 5 rounds, which of the two goes first alternating from round to round.
// Goals, in each engine: the long chat's wall time (the rounds' median) at most 1.1x the short
// chat's; the long chat's main-thread work a flush at most 1x the floor's for the same text (the
// floor's whole reply over as many flushes), the median of the rounds' ratios; the island's bytes
// per flush the same for 400 messages as for 40 (each chat's first reply); a search keystroke at
// most 5 ms. An island turn's store work at most 5 ms.
// Run under a display: scripts/with-display.sh build/bench/chat_stream
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/chat_commands/island_chat.h"
#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "app/windows/windows.h"
#include "bench/idle_figures.h"
#include "bench/verdict.h"
#include "build_paths.h"
#include "core/chat/records.h"
#include "core/chat/store.h"
#include "core/home/home.h"

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
namespace fs = std::filesystem;
using chat_window::shot_page::Page;

constexpr int kPieces = 100;
constexpr int kRounds = 5;
constexpr auto kPieceGap = 40ms;
constexpr int kPhotoChats = 150;
constexpr std::size_t kPhotoBytes = 150'000;

struct StreamedChat {
  std::string title;
  int messages = 0;
};

const StreamedChat kChats[] = {{"Short chat", 2}, {"Medium chat", 40}, {"Long chat", 400}};

std::vector<std::string> reply_pieces() {
  std::vector<std::string> pieces;
  for (int i = 1; i <= kPieces; ++i) pieces.push_back(fmt::format("piece{} of the **reply**, ", i));
  return pieces;
}

// About 1.3 kB of Markdown: a heading-free paragraph with emphasis, a list and inline code.
std::string message_text(int index) {
  std::string text = fmt::format("Message {} about the harbour. ", index);
  while (text.size() < 1100) text += "The tide comes in *slowly* over the `stones` and goes out again. ";
  text += "\n\n- one point\n- another point with **weight**\n- a last one\n";
  while (text.size() < 1300) text += "More words. ";
  return text;
}

chat::Chat chat_of(const std::string& id, const std::string& title, int messages, double updated) {
  chat::Chat chat;
  chat.id = id;
  chat.title = title;
  chat.updated = updated;
  for (int i = 0; i < messages; ++i) {
    chat.messages.push_back(chat::new_message(i % 2 == 0 ? chat::ChatRole::User : chat::ChatRole::Zanvel, message_text(i)));
  }
  return chat;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The chats folder: the three streamed chats (the long one newest) and the photo chats.
bool fill_store(const fs::path& folder) {
  fs::create_directories(folder);
  chat::ChatIndex index;
  auto add = [&](const chat::Chat& chat) {
    index.emplace(chat.id, chat::ChatStoreEntry{chat::summary_of(chat), std::nullopt, false});
    return write_text(folder / (chat.id + ".json"), chat::write_chat(chat));
  };
  bool written = true;
  double updated = 10'000;
  for (const auto& streamed : kChats) written &= add(chat_of(chat::new_uuid(), streamed.title, streamed.messages, updated++));
  const std::string photo(kPhotoBytes, 'Q');
  for (int i = 0; i < kPhotoChats; ++i) {
    chat::Chat chat = chat_of(fmt::format("photo-{}", i), fmt::format("Photo {}", i), 1, i);
    chat.messages[0].images.push_back(photo);
    written &= add(chat);
  }
  return written && write_text(folder / "index.json", chat::write_index(index));
}

// The time the thread `tid` of `pid` has run on a processor, in nanoseconds, as the scheduler
// counts it (clock ticks are sampled, and too coarse for a few hundred milliseconds).
long long thread_run_ns(int pid, int tid) {
  std::ifstream schedstat(fmt::format("/proc/{}/task/{}/schedstat", pid, tid));
  long long ns = 0;
  schedstat >> ns;
  return ns;
}

std::set<int> web_processes() {
  std::set<int> found;
  for (int pid : bench::process_tree(::getpid())) {
    if (bench::read_first_line(fmt::format("/proc/{}/comm", pid)).starts_with("WebKitWebProces")) found.insert(pid);
  }
  return found;
}

// The web process started since `before` was taken: the one of the window opened meanwhile.
std::optional<int> new_web_process(const std::set<int>& before) {
  std::optional<int> found;
  for (int pid : web_processes()) {
    if (!before.contains(pid)) found = pid;
  }
  return found;
}

double ns_ms(long long ns) { return static_cast<double>(ns) / 1e6; }

std::string evaluate(const Page& page, const std::string& script) { return page.evaluate(script).value_or("<no answer>"); }

bool await_answer(const Page& page, const std::string& script, const std::string& wanted, std::chrono::seconds limit,
                  std::chrono::milliseconds every = 10ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (evaluate(page, script) == wanted) return true;
    std::this_thread::sleep_for(every);
  }
  return false;
}

// What the island was sent since it was last asked: its updates, the bytes of their lines, and
// the run time of the watched web process's main thread at each update of a streaming reply.
struct IslandCounts {
  long long updates = 0;
  double bytes = 0;
  std::vector<long long> streaming_run_ns;
};

// The island as the chat commands reach it: counts each update and the bytes of its lines, and
// notes the watched page's main-thread run time at each update of a streaming reply (each one
// is sent by a flush), from the core's side, so that the page does nothing for it.
class CountingIsland final : public chat_commands::IslandChatView {
 public:
  void show_chat(std::vector<chat::ChatLine> lines, bool, bool streaming, std::string) override {
    std::size_t bytes = 0;
    for (const auto& line : lines) bytes += chat::write_line(line).size();
    const int pid = watched_pid_.load();
    const long long run_ns = streaming && pid > 0 ? thread_run_ns(pid, pid) : 0;
    std::lock_guard lock(mutex_);
    ++counts_.updates;
    counts_.bytes += static_cast<double>(bytes);
    if (run_ns > 0) counts_.streaming_run_ns.push_back(run_ns);
  }
  void watch(int pid) { watched_pid_ = pid; }
  IslandCounts take() {
    std::lock_guard lock(mutex_);
    return std::exchange(counts_, {});
  }

 private:
  std::atomic<int> watched_pid_{0};
  std::mutex mutex_;
  IslandCounts counts_;
};

std::string open_chat_script(const std::string& title) {
  return fmt::format(R"JS((() => {{
  const row = Array.from(document.querySelectorAll(".chat-summary-btn")).find((b) => b.innerText.trim() === {});
  if (!row) return "no row";
  row.click();
  return "clicked";
}})())JS",
                     nlohmann::json(title).dump());
}

std::string header_is_script(const std::string& title) {
  return fmt::format(R"JS(String((document.querySelector(".chat-header-title") || {{}}).innerText).trim() === {} ? "yes" : "no")JS",
                     nlohmann::json(title).dump());
}

// Sends and notes in the page when the reply ends: the composer's stop button seen to come and
// go. A watch of the composer alone, so that finding the end costs the page nothing while the
// reply streams (polling the page would add its own work to every flush). The same script is in
// ui/browser/chat-stream-bench.mjs.
constexpr const char* kSendAndWatchScript = R"JS((() => {
  const bar = document.querySelector(".chat-composer-bar");
  const send = document.querySelector(".drop-send-btn--ready:not([disabled])");
  if (!bar || !send) return "no button";
  const reply = { started: performance.now(), sawStop: false, ended: null };
  window.__benchReply = reply;
  const observer = new MutationObserver(() => {
    if (bar.querySelector(".chat-stop-btn")) reply.sawStop = true;
    else if (reply.sawStop) {
      reply.ended = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(bar, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
  send.click();
  return "clicked";
})())JS";

constexpr const char* kReplyEndedScript = R"JS(window.__benchReply && window.__benchReply.ended !== null ? "yes" : "no")JS";
constexpr const char* kReplyWallScript = R"JS(String((window.__benchReply.ended - window.__benchReply.started) / 1000))JS";

std::string reply_done_script() {
  return fmt::format(R"JS((() => {{
  const replies = document.querySelectorAll(".chat-bubble--zanvel");
  const last = replies[replies.length - 1];
  return last && last.textContent.includes("piece{} of") ? "yes" : "no";
}})())JS",
                     kPieces);
}

// A reply's figures. Its main-thread work a flush is taken over the stream alone, from the first
// flush's island update to the last one's; the work before it (the message sent and the model
// request built) and after it (the reply stored and the end shown) is a reply's, not a flush's,
// and is given apart.
struct StreamFigures {
  double wall_s = 0;
  double cpu_ms_per_flush = 0;
  double bytes_per_flush = 0;
  long long flushes = 0;
  double start_ms = 0;
  double end_ms = 0;
};

std::optional<StreamFigures> stream_into(const Page& page, int web_pid, CountingIsland& island, const StreamedChat& chat) {
  if (evaluate(page, open_chat_script(chat.title)) != "clicked" || !await_answer(page, header_is_script(chat.title), "yes", 20s)) {
    const std::string rows = evaluate(page, R"JS(JSON.stringify(Array.from(document.querySelectorAll(".chat-summary-btn"), (b) => b.innerText).slice(0, 5)))JS");
    const std::string header = evaluate(page, R"JS(String((document.querySelector(".chat-header-title") || {}).innerText))JS");
    std::fprintf(stderr, "chat stream: could not open %s (rows %s, header %s)\n", chat.title.c_str(), rows.c_str(), header.c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(1s);
  island.watch(web_pid);
  island.take();
  if (!page.type_into_composer("One more, please.")) return std::nullopt;
  const long long cpu_start = thread_run_ns(web_pid, web_pid);
  if (cpu_start <= 0) {
    std::fprintf(stderr, "chat stream: no run time of the chat window's web process\n");
    return std::nullopt;
  }
  const bool ended = evaluate(page, kSendAndWatchScript) == "clicked" && await_answer(page, kReplyEndedScript, "yes", 60s, 200ms);
  const long long cpu_end = thread_run_ns(web_pid, web_pid);
  if (!ended || evaluate(page, reply_done_script()) != "yes") {
    std::fprintf(stderr, "chat stream: the reply in %s did not finish\n", chat.title.c_str());
    return std::nullopt;
  }
  const IslandCounts counts = island.take();
  const auto& marks = counts.streaming_run_ns;
  if (marks.size() < 2) {
    std::fprintf(stderr, "chat stream: the reply in %s sent the island %zu streaming updates\n", chat.title.c_str(), marks.size());
    return std::nullopt;
  }
  StreamFigures figures;
  figures.wall_s = std::strtod(evaluate(page, kReplyWallScript).c_str(), nullptr);
  figures.flushes = counts.updates;
  figures.bytes_per_flush = counts.bytes / static_cast<double>(std::max(1LL, figures.flushes));
  figures.cpu_ms_per_flush = ns_ms(marks.back() - marks.front()) / static_cast<double>(marks.size() - 1);
  figures.start_ms = ns_ms(marks.front() - cpu_start);
  figures.end_ms = ns_ms(cpu_end - marks.back());
  return figures;
}

// The core's share of an island turn's update: the index and the changed chat, read as the
// page's reload asks for them.
double island_update_ms(const fs::path& folder) {
  chat::ChatStore store(folder);
  const std::vector<std::string> names{"index.json", "photo-7.json"};
  std::vector<double> runs;
  for (int i = 0; i < 30; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto listing = store.load("", false, names);
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (listing.files.size() != 2) return -1;
  }
  return bench::median(runs);
}

// One keystroke in the chat list's search field: the time from the input event to the page's next
// task, which the search and the list's rendering come before.
std::string keystroke_script(const std::string& text) {
  return fmt::format(R"JS((() => {{
  const field = document.querySelector(".chat-search-input");
  if (!field) return "no field";
  window.__benchKeystroke = null;
  const started = performance.now();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, {});
  field.dispatchEvent(new Event("input", {{ bubbles: true }}));
  setTimeout(() => {{ window.__benchKeystroke = performance.now() - started; }}, 0);
  return "typed";
}})())JS",
                     nlohmann::json(text).dump());
}

std::optional<double> keystroke_ms(const Page& page, const std::string& text) {
  if (evaluate(page, keystroke_script(text)) != "typed") return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string answer = evaluate(page, "String(window.__benchKeystroke)");
    if (answer != "null") return std::strtod(answer.c_str(), nullptr);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// One engine's figures: the streams of the chats before the long one, in the order of kChats; the
// long chat's stream and the bare floor's main-thread work a step, one of each a round; the first
// search keystroke (which has the chats not loaded yet asked for) and the keystrokes after it.
struct EngineFigures {
  std::vector<StreamFigures> streams;
  std::vector<StreamFigures> long_rounds;
  std::vector<double> floor_rounds_ms_per_step;
  double first_keystroke_ms = 0;
  std::vector<double> keystrokes_ms;
};

// The bare floor (bench/chat_floor_page.js): the long chat's messages as plain bubbles and the
// same reply growing a piece a step, in a window of the chat's size with a web process of its own,
// its main thread timed as the chat's is.
constexpr std::string_view kFloorScheme = "chatfloor";
constexpr std::string_view kFloorLabel = "chat-floor";

std::string floor_page() {
  std::ifstream in(std::string(ZANVEL_SOURCE_DIR) + "/bench/chat_floor_page.js", std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" + script.str() + "</script></body></html>";
}

std::expected<std::shared_ptr<shell::Window>, std::string> open_floor_window(const selftest::AppHandle& app) {
  return selftest::on_main_thread<std::shared_ptr<shell::Window>>(
      app, "schedule floor", "receive floor", [](shell::Shell& shell) -> selftest::TaskReply<std::shared_ptr<shell::Window>> {
        auto served = shell.register_scheme(kFloorScheme, [page = floor_page()](std::string_view) {
          return std::expected<shell::SchemeResponse, shell::ShellError>(shell::SchemeResponse{"text/html", page, {}});
        });
        if (!served) return std::unexpected(served.error().message);
        shell::WindowSettings settings = windows::chat_window_settings();
        settings.label = std::string(kFloorLabel);
        settings.title = "Chat floor";
        settings.url = fmt::format("{}://localhost/index.html", kFloorScheme);
        settings.own_web_process = true;
        auto created = shell.create_window(std::move(settings));
        if (!created) return std::unexpected(created.error().message);
        return *created;
      });
}

void close_floor_window(const selftest::AppHandle& app) {
  (void)selftest::on_main_thread<bool>(app, "schedule floor close", "receive floor close", [](shell::Shell& shell) -> selftest::TaskReply<bool> {
    if (auto window = shell.window(kFloorLabel)) (void)window->close();
    return true;
  });
}

std::string floor_build_script() {
  nlohmann::json texts = nlohmann::json::array();
  for (int i = 0; i < kChats[std::size(kChats) - 1].messages; ++i) texts.push_back(message_text(i));
  return fmt::format("window.chatFloor ? window.chatFloor.build({}) : 'no floor'", texts.dump());
}

std::string floor_stream_script() {
  return fmt::format("window.chatFloor.stream({}, {})", nlohmann::json(reply_pieces()).dump(),
                     static_cast<long long>(kPieceGap.count()));
}

std::optional<double> floor_ms_per_step(const selftest::AppHandle& app) {
  const std::set<int> before = web_processes();
  auto window = open_floor_window(app);
  if (!window) {
    std::fprintf(stderr, "chat stream: the floor window: %s\n", window.error().c_str());
    return std::nullopt;
  }
  Page page(app, *window);
  if (!await_answer(page, floor_build_script(), "built", 30s, 100ms)) {
    std::fprintf(stderr, "chat stream: the floor page was not built\n");
    return std::nullopt;
  }
  const std::optional<int> web_pid = new_web_process(before);
  if (!web_pid) {
    std::fprintf(stderr, "chat stream: no web process of the floor window\n");
    return std::nullopt;
  }
  std::this_thread::sleep_for(1s);
  const long long cpu_start = thread_run_ns(*web_pid, *web_pid);
  if (cpu_start <= 0) {
    std::fprintf(stderr, "chat stream: no run time of the floor's web process\n");
    close_floor_window(app);
    return std::nullopt;
  }
  const bool ended = evaluate(page, floor_stream_script()) == "streaming" &&
                     await_answer(page, "window.__floorDone ? 'yes' : 'no'", "yes", 60s, 200ms);
  const long long cpu_ns = thread_run_ns(*web_pid, *web_pid) - cpu_start;
  close_floor_window(app);
  if (!ended) {
    std::fprintf(stderr, "chat stream: the floor's stream did not finish\n");
    return std::nullopt;
  }
  return ns_ms(cpu_ns) / kPieces;
}

constexpr const char* kKeystrokes[] = {"ha", "har", "harb", "harbo", "harbou", "harbour", "harbou", "harbo", "harb"};
constexpr int kListedChats = kPhotoChats + 3;

std::string listed_rows_script() {
  return fmt::format(R"JS(document.querySelectorAll(".chat-summary-btn").length === {} ? "yes" : "no")JS", kListedChats);
}

// One round: the long chat's stream and the floor's, in the order `chat_first` says.
std::pair<std::optional<StreamFigures>, std::optional<double>> long_chat_and_floor(const selftest::AppHandle& app, const Page& page, int web_pid,
                                                                                   CountingIsland& island, bool chat_first) {
  const auto& longest = kChats[std::size(kChats) - 1];
  std::optional<StreamFigures> streamed;
  std::optional<double> floor;
  if (chat_first) {
    streamed = stream_into(page, web_pid, island, longest);
    if (streamed) floor = floor_ms_per_step(app);
  } else {
    floor = floor_ms_per_step(app);
    if (floor) streamed = stream_into(page, web_pid, island, longest);
  }
  return {streamed, floor};
}

std::optional<EngineFigures> measure(const selftest::AppHandle& app) {
  const auto island = std::make_shared<CountingIsland>();
  auto managed = selftest::on_main_thread<bool>(app, "schedule island", "receive island", [island](shell::Shell& shell) -> selftest::TaskReply<bool> {
    shell.states().manage<chat_commands::IslandChatView>(island);
    return true;
  });
  if (!managed || !*managed) return std::nullopt;
  const std::set<int> before = web_processes();
  auto window = chat_window::testing::open_chat_window(app);
  if (!window) {
    std::fprintf(stderr, "chat stream: %s\n", window.error().c_str());
    return std::nullopt;
  }
  Page page(app, *window);
  if (!await_answer(page, R"JS(document.querySelector(".chat-composer-input") ? "yes" : "no")JS", "yes", 60s)) {
    std::fprintf(stderr, "chat stream: the chat window never showed its composer\n");
    return std::nullopt;
  }
  const std::optional<int> web_pid = new_web_process(before);
  if (!web_pid) {
    std::fprintf(stderr, "chat stream: no web process of the chat window\n");
    return std::nullopt;
  }
  EngineFigures figures;
  for (std::size_t i = 0; i + 1 < std::size(kChats); ++i) {
    auto streamed = stream_into(page, *web_pid, *island, kChats[i]);
    if (!streamed) return std::nullopt;
    figures.streams.push_back(*streamed);
  }
  for (int round = 0; round < kRounds; ++round) {
    auto [streamed, floor] = long_chat_and_floor(app, page, *web_pid, *island, round % 2 == 0);
    if (!streamed || !floor) return std::nullopt;
    figures.long_rounds.push_back(*streamed);
    figures.floor_rounds_ms_per_step.push_back(*floor);
  }
  const auto first = keystroke_ms(page, "h");
  if (!first || !await_answer(page, listed_rows_script(), "yes", 30s, 100ms)) {
    std::fprintf(stderr, "chat stream: the first search keystroke did not list every chat\n");
    return std::nullopt;
  }
  figures.first_keystroke_ms = *first;
  for (const char* text : kKeystrokes) {
    if (auto ms = keystroke_ms(page, text)) figures.keystrokes_ms.push_back(*ms);
  }
  if (figures.keystrokes_ms.size() != std::size(kKeystrokes)) {
    std::fprintf(stderr, "chat stream: the search keystrokes gave no times\n");
    return std::nullopt;
  }
  return figures;
}

// The chromium half: the same page bundle against the fake shell, the same store and reply.
std::optional<EngineFigures> run_in_chromium() {
  std::string command = fmt::format("node '{}/ui/browser/chat-stream-bench.mjs' '{}' {} {} {}", ZANVEL_SOURCE_DIR, ZANVEL_UI_DIST,
                                    kPieces, static_cast<long long>(kPieceGap.count()), kRounds);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  const auto parsed = nlohmann::json::parse(out, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("chats") || !parsed.contains("longRounds")) return std::nullopt;
  const auto stream_of = [](const nlohmann::json& chat) {
    return StreamFigures{chat.value("wallS", 0.0),        chat.value("cpuMsPerFlush", 0.0), chat.value("bytesPerFlush", 0.0),
                         chat.value("flushes", 0LL),      chat.value("startMs", 0.0),       chat.value("endMs", 0.0)};
  };
  EngineFigures figures;
  for (const auto& chat : parsed["chats"]) figures.streams.push_back(stream_of(chat));
  for (const auto& chat : parsed["longRounds"]) figures.long_rounds.push_back(stream_of(chat));
  figures.floor_rounds_ms_per_step = parsed.value("floorRoundsCpuMsPerStep", std::vector<double>{});
  figures.first_keystroke_ms = parsed.value("keystrokeCold", 0.0);
  figures.keystrokes_ms = parsed.value("keystrokes", std::vector<double>{});
  const auto rounds = static_cast<std::size_t>(kRounds);
  if (figures.streams.size() + 1 != std::size(kChats) || figures.long_rounds.size() != rounds ||
      figures.floor_rounds_ms_per_step.size() != rounds || figures.keystrokes_ms.size() != std::size(kKeystrokes)) {
    return std::nullopt;
  }
  return figures;
}

void print_stream(const std::string& label, int messages, const StreamFigures& f) {
  std::printf("  %-20s (%3d messages): %5.2f s, %lld flushes, main thread %5.2f ms a flush (the reply's start %3.0f ms, end %3.0f ms), %7.0f bytes to the island a flush\n",
              label.c_str(), messages, f.wall_s, f.flushes, f.cpu_ms_per_flush, f.start_ms, f.end_ms, f.bytes_per_flush);
}

// A round's long chat against its floor: the chat's main-thread work for all its flushes against
// the floor's (the floor's work for the text one flush of the chat appends is its whole reply over
// as many flushes).
double flushes_ms(const StreamFigures& chat) { return chat.cpu_ms_per_flush * static_cast<double>(chat.flushes); }

double work_against_floor(const StreamFigures& chat, double floor_ms_per_step) {
  return flushes_ms(chat) / (floor_ms_per_step * kPieces);
}

double median_of(const std::vector<StreamFigures>& rounds, double StreamFigures::*figure) {
  std::vector<double> values;
  for (const auto& round : rounds) values.push_back(round.*figure);
  return bench::median(std::move(values));
}

void report(bench::Verdicts& verdicts, const std::string& engine, const EngineFigures& figures) {
  std::printf("%s: one reply of %d pieces %lld ms apart, in a store with %d photo chats\n", engine.c_str(), kPieces,
              static_cast<long long>(kPieceGap.count()), kPhotoChats);
  for (std::size_t i = 0; i < figures.streams.size(); ++i) print_stream(kChats[i].title, kChats[i].messages, figures.streams[i]);
  const auto& longest = kChats[std::size(kChats) - 1];
  std::vector<double> ratios;
  for (std::size_t round = 0; round < figures.long_rounds.size(); ++round) {
    const auto& chat = figures.long_rounds[round];
    const double floor = figures.floor_rounds_ms_per_step[round];
    print_stream(fmt::format("{}, round {}", longest.title, round + 1), longest.messages, chat);
    ratios.push_back(work_against_floor(chat, floor));
    std::printf("  %-20s the bare floor %5.2f ms a step; the flushes' main-thread work %4.0f ms against the floor's %4.0f ms: %.3fx\n", "",
                floor, flushes_ms(chat), floor * kPieces, ratios.back());
  }
  std::printf("  the bare floor: 400 plain bubbles, the same reply grown a piece a step, the end in view\n");
  std::printf("  the first search keystroke, which asks for the chats not loaded yet: %.1f ms\n", figures.first_keystroke_ms);
  const auto& shortest = figures.streams.front();
  const auto& medium = figures.streams[1];
  verdicts.at_most(engine + ": long chat's wall time / short chat's", median_of(figures.long_rounds, &StreamFigures::wall_s) / shortest.wall_s, 1.1);
  verdicts.median_at_most(engine + ": main-thread work a flush, long chat / floor", ratios, 1.0);
  // The first round's reply, as the medium chat's, follows the chat's own messages: a later one
  // follows the replies before it as well.
  verdicts.at_most(engine + ": island bytes a flush, 400 / 40 messages",
                   figures.long_rounds.front().bytes_per_flush / std::max(1.0, medium.bytes_per_flush), 1.01);
  verdicts.at_most(engine + ": a search keystroke, median", bench::median(figures.keystrokes_ms), 5.0, " ms");
}

}  // namespace

int main() {
  char scratch[] = "/tmp/zanvel-chat-stream-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("HOME", scratch, 1);
  ::setenv("ZANVEL_HOME", (std::string(scratch) + "/zanvel").c_str(), 1);
  auto home = home::resolve_dir();
  if (!home) return 2;
  const fs::path folder = *home / "chats";
  if (!fill_store(folder)) {
    std::fprintf(stderr, "chat stream: the store could not be written\n");
    return 2;
  }
  auto runtime = runtime::Runtime::create();
  if (!runtime) return 2;
  chat_window::testing::StreamingModel model(**runtime, reply_pieces(), kPieceGap);
  std::optional<EngineFigures> webkit;
  chat_window::testing::run_chat_app("chat stream", **runtime, model.base(), [&](const selftest::AppHandle& app) {
    webkit = measure(app);
    return webkit.has_value();
  });
  const double update = island_update_ms(folder);
  const auto chromium = run_in_chromium();
  bench::Verdicts verdicts;
  if (webkit) report(verdicts, "WebKitGTK", *webkit);
  else std::fprintf(stderr, "chat stream: the WebKitGTK window gave no figures\n");
  if (chromium) report(verdicts, "chromium", *chromium);
  else std::fprintf(stderr, "chat stream: the chromium page gave no figures\n");
  verdicts.at_most("an island turn's store work", update, 5.0, " ms");
  std::fflush(nullptr);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  std::_Exit(webkit && chromium && update >= 0 ? verdicts.exit_code() : 2);
}
