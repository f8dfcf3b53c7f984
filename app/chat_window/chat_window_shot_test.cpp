// The real chat window under the test display, in a fresh process of this program: a stored chat
// in the home folder, a loopback OpenAI-compatible model that streams a Markdown reply, the chat
// state built by the desktop start-up's own steps, the window opened with chat_window::open and
// driven like a user would (type, send). The reply must come back through "chat-turn-event",
// render as Markdown, be saved by the page through the store commands and show in a screenshot,
// which is kept as test-output/chat-window-shot.png under the test's working folder.
#include "app/chat_window/chat_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "app/selftest/shots.h"
#include "app/windows/windows.h"
#include "core/chat/records.h"
#include "core/chat/store.h"
#include "core/home/home.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using shot_page::PageState;
using testing::StreamingModel;

constexpr std::string_view kStoredTitle = "Packing for the coast";
constexpr std::string_view kStoredQuestion = "What should I pack for a weekend at the coast?";
constexpr std::string_view kStoredAnswer = "A windproof jacket, sunscreen and a good book.";
constexpr std::string_view kShotQuestion = "How do I list a folder with its hidden files?";
// The reply in the pieces the model streams: the emphasis and the code fence are split across
// pieces, as real streams split them.
constexpr const char* kReplyPieces[] = {"To list a folder with its hidden files, run ",
                                             "**ls** with the long", " flag:\n\n```sh\nls -la ~/pro",
                                             "jects\n```\n"};
constexpr std::string_view kRenderedParagraph = "To list a folder with its hidden files, run ls with the long flag:";
constexpr std::string_view kRenderedCode = "ls -la ~/projects";

fs::path screenshot_path() { return fs::current_path() / "test-output" / "chat-window-shot.png"; }

chat::Chat stored_chat() {
  chat::Chat chat;
  chat.id = chat::new_uuid();
  chat.title = std::string(kStoredTitle);
  chat.updated = chat::now_seconds() - 3600;
  chat.messages = {chat::new_message(chat::ChatRole::User, std::string(kStoredQuestion)),
                   chat::new_message(chat::ChatRole::Zanvel, std::string(kStoredAnswer))};
  return chat;
}

bool contains(const std::vector<std::string>& texts, std::string_view wanted) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(wanted) != std::string::npos; });
}

// How much of an image is not its most common colour, and how many colours it has.
struct Ink {
  std::size_t off_background = 0;
  std::size_t colours = 0;
  std::size_t pixels = 0;
  bool shows_something() const { return pixels > 0 && colours >= 8 && off_background * 200 >= pixels; }
};

Ink ink_of(const selftest::shots::RgbaImage& image) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    ++counts[(std::uint32_t{image.rgba[i]} << 16) | (std::uint32_t{image.rgba[i + 1]} << 8) | image.rgba[i + 2]];
  }
  std::size_t most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  const std::size_t pixels = image.rgba.size() / 4;
  return {pixels - most, counts.size(), pixels};
}

selftest::shots::RgbaImage crop_to(const selftest::shots::RgbaImage& image, const shot_page::Rect& rect) {
  auto at = [](double value) { return static_cast<std::uint32_t>(std::max(0.0, value)); };
  return selftest::shots::crop_rgba(image.rgba, image.width, image.height, at(rect.x), at(rect.y), at(rect.width),
                                    at(rect.height));
}

// What the body found wrong, one line each.
struct Findings {
  std::vector<std::string> problems;
  bool check(bool holds, std::string what) {
    if (!holds) problems.push_back(std::move(what));
    return holds;
  }
};

// The step the body is at, for the watchdog.
std::atomic<const char*> shot_step{"starting"};

// Ends the process when the body has not finished in time, naming the step it hung in.
void start_watchdog(std::chrono::seconds limit) {
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "chat window shot: no result in time, at step: %s\n", shot_step.load());
    std::fflush(nullptr);
    std::_Exit(3);
  }).detach();
}

bool reply_finished(const PageState& state) {
  return std::find(state.turn_events.begin(), state.turn_events.end(), "done") != state.turn_events.end() &&
         !state.replying && state.replies.size() >= 2 && state.replies.back().find(kRenderedParagraph) != std::string::npos &&
         contains(state.codes, kRenderedCode) && state.reply_in_view;
}

void check_reply(Findings& found, const PageState& state, const StreamingModel& model) {
  const auto& events = state.turn_events;
  const auto done = std::find(events.begin(), events.end(), "done");
  found.check(std::find(events.begin(), done, "chunk") != done, "no chunk event came before done");
  found.check(std::find(events.begin(), events.end(), "error") == events.end(), "a turn reported an error");
  const std::string& reply = state.replies.back();
  found.check(reply.find("**") == std::string::npos && reply.find("```") == std::string::npos,
              "the reply shows Markdown marks: " + reply);
  found.check(contains(state.strong, "ls"), "the emphasis is not rendered");
  found.check(state.replies.front().find(kStoredAnswer) != std::string::npos, "the stored answer left the thread");
  found.check(contains(state.users, kStoredQuestion) && contains(state.users, kShotQuestion),
              "the thread does not show both questions");
  const auto bodies = model.streamed_bodies();
  found.check(bodies.size() == 1, fmt::format("the model streamed {} replies", bodies.size()));
  if (bodies.empty()) return;
  found.check(bodies.front().find(kStoredQuestion) != std::string::npos && bodies.front().find(kShotQuestion) != std::string::npos,
              "the request did not carry the stored chat and the new question");
  const json request = json::parse(bodies.front(), nullptr, false);
  found.check(request.is_object() && request.value("model", "") == "shot-chat",
              "the request did not name the configured chat model: " + bodies.front().substr(0, 200));
}

// The page saves the finished exchange through the store commands into the stored chat's file.
void check_saved(Findings& found, const fs::path& file) {
  shot_step = "waiting for the page to save the chat";
  std::string last = "no file";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto chat = chat::read_chat(util::testing::file_text(file));
    if (chat && chat->messages.size() == 4 && chat->messages.back().text.find(kRenderedCode) != std::string::npos) return;
    last = chat ? fmt::format("{} messages", chat->messages.size()) : chat.error().message;
    std::this_thread::sleep_for(50ms);
  }
  found.check(false, "the saved chat " + file.string() + " lacks the exchange: " + last);
}

void save_screenshot(Findings& found, const selftest::shots::RgbaImage& image) {
  auto written = selftest::shots::write_png(screenshot_path(), image.width, image.height, image.rgba);
  found.check(written.has_value(), "saving the screenshot: " + (written ? "" : written.error()));
  std::fprintf(stderr, "chat window shot: screenshot at %s\n", screenshot_path().c_str());
}

// Captures until the whole window, the reply and its code card show something, then saves it.
void check_screenshot(Findings& found, const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window,
                      const shot_page::Page& page) {
  shot_step = "capturing the window";
  std::optional<selftest::shots::RgbaImage> image;
  std::string problem = "no capture";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The thread may still be scrolling: take the reply's place afresh for every capture.
    auto placed = page.watch(5s, [](const PageState& state) { return state.reply_in_view; });
    const PageState& state = placed.state;
    auto captured = selftest::shots::capture_window(app, window);
    if (!captured) {
      problem = captured.error();
    } else {
      image = std::move(*captured);
      const Ink whole = ink_of(*image);
      const Ink reply = ink_of(crop_to(*image, state.reply_rect.scaled(state.scale)));
      const Ink code = ink_of(crop_to(*image, state.code_rect.scaled(state.scale)));
      if (whole.shows_something() && reply.shows_something() && code.shows_something()) {
        problem.clear();
        break;
      }
      problem = fmt::format("window {} colours, reply {} colours {} inked of {}, code {} colours {} inked of {}",
                            whole.colours, reply.colours, reply.off_background, reply.pixels, code.colours,
                            code.off_background, code.pixels);
    }
    std::this_thread::sleep_for(100ms);
  }
  found.check(problem.empty(), "the screenshot does not show the reply: " + problem);
  if (image) save_screenshot(found, *image);
}

// After a failed step: the window as it is, to look at.
void keep_screenshot(Findings& found, const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window) {
  shot_step = "capturing the window after a failure";
  auto captured = selftest::shots::capture_window(app, window);
  if (found.check(captured.has_value(), "capturing the window: " + (captured ? "" : captured.error()))) {
    save_screenshot(found, *captured);
  }
}

// Waits for the stored chat, asks the question and checks the reply; false when a step failed
// so early that the later checks cannot run.
bool converse(Findings& found, const shot_page::Page& page, const StreamingModel& model, const fs::path& stored_file) {
  shot_step = "waiting for the stored chat to show";
  auto loaded = page.watch(30s, [](const PageState& state) {
    return state.composer && contains(state.titles, kStoredTitle) && contains(state.users, kStoredQuestion) &&
           contains(state.replies, kStoredAnswer);
  });
  if (!found.check(loaded.held, "the stored chat did not show: " + loaded.describe())) return false;

  shot_step = "listening to the turn events";
  if (!found.check(page.record_turn_events(10s), "the page did not start listening to chat-turn-event")) return false;

  shot_step = "sending the question";
  if (!found.check(page.type_into_composer(kShotQuestion), "typing into the composer failed")) return false;
  auto ready = page.watch(10s, [](const PageState& state) { return state.send_ready; });
  if (!found.check(ready.held, "the send button never became ready: " + ready.describe())) return false;
  if (!found.check(page.click_send(), "clicking send failed")) return false;

  shot_step = "waiting for the streamed reply";
  auto replied = page.watch(45s, reply_finished);
  if (!found.check(replied.held, "the reply did not finish rendering: " + replied.describe())) return false;
  check_reply(found, replied.state, model);
  check_saved(found, stored_file);
  return true;
}

bool drive_chat_window(const selftest::AppHandle& app, const StreamingModel& model, const fs::path& stored_file) {
  Findings found;
  shot_step = "opening the chat window";
  auto window = testing::open_chat_window(app);
  if (found.check(window.has_value(), window ? "" : window.error())) {
    shot_page::Page page(app, *window);
    if (converse(found, page, model, stored_file)) {
      check_screenshot(found, app, *window, page);
    } else {
      keep_screenshot(found, app, *window);
    }
  }
  for (const auto& problem : found.problems) std::fprintf(stderr, "chat window shot: %s\n", problem.c_str());
  return found.problems.empty();
}

// The fresh process: builds the home, the model and the app, runs the window and exits with 0
// when everything held.
[[noreturn]] void run_chat_window_shot() {
  start_watchdog(100s);
  auto home = home::resolve_dir();
  if (!home) {
    std::fprintf(stderr, "chat window shot: no home folder: %s\n", home.error().message().c_str());
    std::_Exit(2);
  }
  const chat::Chat chat = stored_chat();
  chat::ChatStore store(*home / "chats");
  if (auto saved = store.save_chat(chat); !saved) {
    std::fprintf(stderr, "chat window shot: storing the chat failed: %s\n", saved.error().c_str());
    std::_Exit(2);
  }
  auto runtime = runtime::Runtime::create();
  if (!runtime) std::_Exit(2);
  StreamingModel model(**runtime, {std::begin(kReplyPieces), std::end(kReplyPieces)}, 40ms);
  const fs::path stored_file = *home / "chats" / (chat.id + ".json");
  const bool passed = testing::run_chat_app("chat window shot", **runtime, model.base(), [&model, stored_file](const selftest::AppHandle& app) {
    return drive_chat_window(app, model, stored_file);
  });
  std::fflush(nullptr);
  std::_Exit(passed ? 0 : 1);
}

TEST(ChatWindowShot, TheRealWindowShowsTheStoredChatAndRendersTheStreamedReply) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display";
  std::error_code ignored;
  fs::remove(screenshot_path(), ignored);
  util::testing::expect_in_fresh_process([]() -> bool { run_chat_window_shot(); });

  std::ifstream png(screenshot_path(), std::ios::binary);
  std::string head(24, '\0');
  png.read(head.data(), static_cast<std::streamsize>(head.size()));
  ASSERT_TRUE(png.good()) << "no screenshot at " << screenshot_path();
  EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(head[at])) << 24) | (std::uint32_t(std::uint8_t(head[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(head[at + 2])) << 8) | std::uint32_t(std::uint8_t(head[at + 3]));
  };
  const auto min_size = windows::chat_window_settings().min_size;
  ASSERT_TRUE(min_size.has_value());
  EXPECT_GE(be32(16), static_cast<std::uint32_t>(min_size->width));
  EXPECT_GE(be32(20), static_cast<std::uint32_t>(min_size->height));
  std::cout << "chat window screenshot: " << screenshot_path().string() << "\n";
  RecordProperty("screenshot", screenshot_path().string());
}

}  // namespace
}  // namespace zanvel::chat_window
