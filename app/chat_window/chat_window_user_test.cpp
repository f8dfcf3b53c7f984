// The real chat window as a user meets it, each case in a fresh process of this program with the
// chat state of the desktop start-up and a slow loopback model: a window closed mid-reply keeps
// the sent message and the partial reply and shows both when it opens again; the composer has
// the keyboard focus when the window opens and when it comes back; a right-click shows no view
// menu outside the composer and no Reload in the composer's, and the reload keys do not reload;
// a chat that the island saves while the window streams stays listed beside the window's chat;
// the composer scrolls only once its text is taller than it may grow; a window opened again is at
// the latest message, and a failure below it comes into view.
#include "app/chat_window/chat_window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_commands/commands.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "core/chat/records.h"
#include "core/home/home.h"
#include "core/util/test_scratch.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace zanvel::chat_window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shot_page::Page;
using shot_page::PageState;

constexpr std::string_view kUserQuestion = "Tell me a long story about the sea.";
constexpr int kPieces = 40;

std::vector<std::string> story_pieces() {
  std::vector<std::string> pieces;
  for (int i = 1; i <= kPieces; ++i) pieces.push_back(fmt::format("wave{} ", i));
  return pieces;
}

std::string whole_story() {
  std::string story;
  for (const auto& piece : story_pieces()) story += piece;
  return story;
}

std::atomic<const char*> current_step{"starting"};

bool user_check(bool holds, const std::string& what) {
  if (!holds) std::fprintf(stderr, "chat window user: %s (at step: %s)\n", what.c_str(), current_step.load());
  return holds;
}

template <class T>
selftest::TaskReply<T> on_main(const selftest::AppHandle& app, std::function<selftest::TaskReply<T>(shell::Shell&)> task) {
  return selftest::on_main_thread<T>(app, "schedule", "receive", std::move(task));
}

std::string evaluate(const Page& page, std::string script) { return page.evaluate(std::move(script)).value_or("<no answer>"); }

// Polls `script` until it gives `wanted` or `limit` passes; gives the last answer.
std::string await_value(const Page& page, std::string_view script, std::string_view wanted, std::chrono::seconds limit = 10s) {
  std::string last;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    last = evaluate(page, std::string(script));
    if (last == wanted) break;
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

bool composer_ready(const PageState& state) { return state.composer; }

// Opens the chat window and waits for its composer; gives none, said why, when either fails.
std::optional<std::shared_ptr<shell::Window>> open_with_composer(const selftest::AppHandle& app) {
  current_step = "opening the chat window";
  auto window = testing::open_chat_window(app);
  if (!user_check(window.has_value(), window ? "" : window.error())) return std::nullopt;
  if (!user_check(Page(app, *window).watch(30s, composer_ready).held, "the composer never showed")) return std::nullopt;
  return *window;
}

// The one chat document of the home's chat folder, read as a chat.
std::optional<chat::Chat> saved_chat(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == "index.json" || it->path().extension() != ".json") continue;
    std::ifstream in(it->path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto chat = chat::read_chat(text)) return *chat;
  }
  return std::nullopt;
}

// A user's close: the window manager's close button.
bool close_like_a_user(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window) {
  auto asked = on_main<bool>(app, [window](shell::Shell&) -> selftest::TaskReply<bool> {
    if (window->is_closed()) return false;
    gtk_window_close(GTK_WINDOW(window->gtk_window()));
    return true;
  });
  if (!asked || !*asked) return false;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto closed = on_main<bool>(app, [window](shell::Shell&) -> selftest::TaskReply<bool> { return window->is_closed(); });
    if (closed && *closed) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool close_mid_reply(const selftest::AppHandle& app, const testing::StreamingModel& model, const fs::path& chats) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  current_step = "sending";
  if (!user_check(page.type_into_composer(kUserQuestion) && page.click_send(), "typing and sending failed")) return false;
  current_step = "waiting for part of the reply";
  auto partway = page.watch(20s, [](const PageState& state) {
    return !state.replies.empty() && state.replies.back().find("wave3") != std::string::npos;
  });
  if (!user_check(partway.held, "the reply did not start streaming: " + partway.describe())) return false;
  // What the page shows just before the close; the save the close makes holds at least that.
  const auto at_close = page.watch(10s, [](const PageState& state) { return !state.replies.empty(); });
  if (!user_check(at_close.held, "the page could not be read before the close: " + at_close.describe())) return false;
  std::string shown_at_close = at_close.state.replies.back();
  while (!shown_at_close.empty() && std::isspace(static_cast<unsigned char>(shown_at_close.back()))) shown_at_close.pop_back();
  current_step = "closing the window mid-reply";
  if (!user_check(close_like_a_user(app, *window), "the window did not close")) return false;

  current_step = "reading the saved chat";
  // A save made while the reply streamed already holds both messages with less of the reply; the
  // close's own save may still be on its way through the store commands.
  std::optional<chat::Chat> saved;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    saved = saved_chat(chats);
    if (saved && saved->messages.size() == 2 && saved->messages[1].text.starts_with(shown_at_close)) break;
    std::this_thread::sleep_for(50ms);
  }
  std::string found = saved ? fmt::format("{} messages:", saved->messages.size()) : "no chat";
  for (const auto& message : saved ? saved->messages : std::vector<chat::ChatMessage>{}) found += " [" + message.text + "]";
  if (!user_check(saved.has_value() && saved->messages.size() == 2, "the chat folder lacks the message and the reply: " + found)) return false;
  const std::string partial = saved->messages[1].text;
  bool held = user_check(saved->messages[0].text == kUserQuestion, "the saved user message is " + saved->messages[0].text);
  held &= user_check(saved->messages[1].role == chat::ChatRole::Zanvel && partial.find("wave3") != std::string::npos && partial.starts_with(shown_at_close),
                "the saved reply lacks what had streamed (" + shown_at_close + "): " + partial);
  held &= user_check(whole_story().starts_with(partial) && partial.size() < whole_story().size(),
                "the saved reply is not the cut reply: " + partial);

  current_step = "reopening the chat window";
  auto again = testing::open_chat_window(app);
  if (!user_check(again.has_value(), again ? "" : again.error())) return false;
  Page reopened(app, *again);
  const std::string first_words = partial.substr(0, partial.find("wave3"));
  auto shown = reopened.watch(30s, [&](const PageState& state) {
    return std::find(state.users.begin(), state.users.end(), kUserQuestion) != state.users.end() && !state.replies.empty() &&
           state.replies.back().find(first_words) != std::string::npos && !state.replying;
  });
  held &= user_check(shown.held, "the reopened window does not show the message and the partial reply: " + shown.describe());
  held &= user_check(model.streamed_bodies().size() == 1, fmt::format("the model was asked {} times", model.streamed_bodies().size()));
  return held;
}

constexpr std::string_view kComposerFocusedScript =
    R"JS(document.hasFocus() && document.activeElement === document.querySelector(".chat-composer-input") ? "yes" : "no")JS";
constexpr std::string_view kComposerValueScript = R"JS(document.querySelector(".chat-composer-input").value)JS";

// One key event for `window`, as the keyboard gives it to the focused window.
GdkEvent* key_event(GdkEventType type, GtkWidget* window, guint key, GdkModifierType modifiers) {
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = modifiers;
  event->key.keyval = key;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), key, &keys, &count) && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  return event;
}

// Sends one key press and release to the window, as the keyboard does for the focused window.
bool press_key(const selftest::AppHandle& app, const std::shared_ptr<shell::Window>& window, guint key,
               GdkModifierType modifiers = GdkModifierType(0)) {
  auto sent = on_main<bool>(app, [window, key, modifiers](shell::Shell&) -> selftest::TaskReply<bool> {
    if (window->is_closed() || gtk_widget_get_window(window->gtk_window()) == nullptr) return false;
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = key_event(type, window->gtk_window(), key, modifiers);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    return true;
  });
  return sent && *sent;
}

bool composer_keeps_focus(const selftest::AppHandle& app) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  bool held = user_check(await_value(page, kComposerFocusedScript, "yes") == "yes", "the composer lacks the focus after opening");
  held &= user_check(press_key(app, *window, GDK_KEY_a) && await_value(page, kComposerValueScript, "a") == "a",
                "typing after opening did not reach the composer");

  current_step = "minimising and starting a second time";
  evaluate(page, "document.activeElement.blur(); 'blurred'");
  auto minimised = on_main<bool>(app, [window = *window](shell::Shell&) -> selftest::TaskReply<bool> {
    gtk_window_iconify(GTK_WINDOW(window->gtk_window()));
    return true;
  });
  held &= user_check(minimised.has_value(), "minimising failed");
  held &= user_check(await_value(page, "document.visibilityState", "hidden") == "hidden", "the minimised page is not hidden");
  auto reopened = testing::open_chat_window(app);
  held &= user_check(reopened.has_value() && *reopened == *window, "a second start did not bring back the same window");
  held &= user_check(await_value(page, kComposerFocusedScript, "yes") == "yes", "the composer lacks the focus after restoring");
  held &= user_check(press_key(app, *window, GDK_KEY_b) && await_value(page, kComposerValueScript, "ab") == "ab",
                "typing after restoring did not reach the composer");
  return held;
}

// The labels of every menu on screen.
std::vector<std::string> shown_menu_labels() {
  std::vector<std::string> labels;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* entry = toplevels; entry != nullptr; entry = entry->next) {
    GtkWidget* toplevel = GTK_WIDGET(entry->data);
    GtkWidget* child = GTK_IS_BIN(toplevel) ? gtk_bin_get_child(GTK_BIN(toplevel)) : nullptr;
    if (!gtk_widget_get_visible(toplevel) || child == nullptr || !GTK_IS_MENU(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = items; item != nullptr; item = item->next) {
      if (!GTK_IS_MENU_ITEM(item->data)) continue;
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
      labels.push_back(label != nullptr ? label : "");
    }
    g_list_free(items);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
  }
  g_list_free(toplevels);
  return labels;
}

// One right-button event at (x, y) of `view`'s window, as the pointer gives it.
GdkEvent* button_event(GdkEventType type, GtkWidget* view, int x, int y) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  event->button.x_root = origin_x + x;
  event->button.y_root = origin_y + y;
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
  return event;
}

// Right-clicks the middle of the first element that matches `selector` and gives the labels of
// the menus shown a second later.
std::expected<std::vector<std::string>, std::string> right_click(const selftest::AppHandle& app, const Page& page,
                                                                 const std::shared_ptr<shell::Window>& window,
                                                                 std::string_view selector) {
  const std::string where = evaluate(page, fmt::format(R"JS((() => {{
    const r = document.querySelector({}).getBoundingClientRect();
    return JSON.stringify([(r.left + r.width / 2) * devicePixelRatio, (r.top + r.height / 2) * devicePixelRatio]);
  }})())JS", nlohmann::json(std::string(selector)).dump()));
  const auto point = nlohmann::json::parse(where, nullptr, false);
  if (!point.is_array() || point.size() != 2) return std::unexpected("no place for " + std::string(selector) + ": " + where);
  const int x = point[0].get<int>();
  const int y = point[1].get<int>();
  auto clicked = on_main<bool>(app, [window, x, y](shell::Shell&) -> selftest::TaskReply<bool> {
    if (window->is_closed()) return false;
    GtkWidget* view = GTK_WIDGET(window->web_view());
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = button_event(type, view, x, y);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    return true;
  });
  if (!clicked || !*clicked) return std::unexpected(std::string("the right-click was not sent"));
  std::this_thread::sleep_for(1s);
  return on_main<std::vector<std::string>>(app, [](shell::Shell&) -> selftest::TaskReply<std::vector<std::string>> { return shown_menu_labels(); });
}

bool no_view_menu_and_no_reload(const selftest::AppHandle& app) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  evaluate(page, "window.__stillTheSamePage = 'yes'; 'marked'");

  current_step = "right-clicking the thread";
  auto thread = right_click(app, page, *window, ".chat-thread");
  bool held = user_check(thread.has_value() && thread->empty(), thread ? fmt::format("the thread shows a menu: {}", fmt::join(*thread, ", ")) : thread.error());
  current_step = "right-clicking the composer";
  auto composer = right_click(app, page, *window, ".chat-composer-input");
  held &= user_check(composer.has_value(), composer ? "" : composer.error());
  if (composer) {
    const bool reload = std::any_of(composer->begin(), composer->end(), [](const std::string& label) {
      return label.find("Reload") != std::string::npos || label.find("Back") != std::string::npos;
    });
    held &= user_check(!reload, fmt::format("the composer's menu offers page navigation: {}", fmt::join(*composer, ", ")));
  }

  current_step = "pressing the reload keys";
  held &= user_check(press_key(app, *window, GDK_KEY_F5) && press_key(app, *window, GDK_KEY_r, GDK_CONTROL_MASK) &&
                    press_key(app, *window, GDK_KEY_R, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)),
                "the keys were not sent");
  std::this_thread::sleep_for(1500ms);
  held &= user_check(evaluate(page, "String(window.__stillTheSamePage)") == "yes", "a reload key reloaded the page");
  return held;
}

// Whether the composer is a box the user can scroll, and its height.
constexpr std::string_view kComposerScrollsScript = R"JS((() => {
  const area = document.querySelector(".chat-composer-input");
  const overflow = getComputedStyle(area).overflowY;
  const scrolls = (overflow === "auto" || overflow === "scroll") && area.scrollHeight > area.clientHeight;
  return `${scrolls ? "scrolls" : "still"} ${Math.round(area.getBoundingClientRect().height)}`;
})())JS";

// A text area that can scroll keeps a scroll bar, which WebKitGTK redraws frame after frame while
// the page changes elsewhere: the composer scrolls only once its text is taller than it may grow.
bool composer_scrolls_only_when_full(const selftest::AppHandle& app) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  const struct {
    const char* step;
    std::string text;
    const char* wanted;
  } cases[] = {
      {"empty", "", "still 34"},
      {"one line", "a short question", "still 34"},
      {"taller than the composer grows", fmt::format("{}", fmt::join(std::vector<std::string>(12, "a line"), "\n")), "scrolls 140"},
      {"emptied again", "", "still 34"},
  };
  bool held = true;
  for (const auto& each : cases) {
    current_step = each.step;
    held &= user_check(page.type_into_composer(each.text), "typing failed");
    const std::string shown = await_value(page, kComposerScrollsScript, each.wanted);
    held &= user_check(shown == each.wanted, fmt::format("the composer ({}) is \"{}\", not \"{}\"", each.step, shown, each.wanted));
  }
  return held;
}

// How far the thread's end marker lies below the thread's visible bottom, in pixels: 0 when the
// latest message is in view at the bottom.
constexpr std::string_view kEndBelowScript = R"JS((() => {
  const thread = document.querySelector(".chat-thread").getBoundingClientRect();
  const end = document.querySelector(".chat-thread-end").getBoundingClientRect();
  return String(Math.max(0, Math.round(end.bottom - thread.bottom)));
})())JS";
// Whether the thread holds a conversation taller than itself.
constexpr std::string_view kThreadOverflowsScript = R"JS((() => {
  const thread = document.querySelector(".chat-thread");
  return document.querySelector(".chat-thread-rows") && thread.scrollHeight > thread.clientHeight + 200 ? "yes" : "no";
})())JS";

// How far the failure banner's bottom lies below the thread's visible bottom, in pixels; "none"
// while there is no banner.
constexpr std::string_view kFailureBelowScript = R"JS((() => {
  const banner = document.querySelector(".chat-failure-banner");
  if (!banner) return "none";
  const thread = document.querySelector(".chat-thread").getBoundingClientRect();
  return String(Math.max(0, Math.round(banner.getBoundingClientRect().bottom - thread.bottom)));
})())JS";

// The latest message stays in view at the bottom (a smooth scroll may still be on its way).
bool end_in_view(const Page& page) { return await_value(page, kEndBelowScript, "0", 5s) == "0"; }

// A conversation taller than the thread, then the window closed and opened again: it opens at the
// latest message, not at the top; a failed reply's banner below it is scrolled into view.
bool reopens_at_the_latest_message(const selftest::AppHandle& app) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  current_step = "sending a question taller than the thread";
  const std::string tall = fmt::format("{}", fmt::join(std::vector<std::string>(60, "a line of the question"), "\n"));
  if (!user_check(page.type_into_composer(tall) && page.click_send(), "typing and sending failed")) return false;
  auto answered = page.watch(30s, [](const PageState& state) {
    return !state.replying && !state.replies.empty() && state.replies.back().find(fmt::format("wave{}", kPieces)) != std::string::npos;
  });
  if (!user_check(answered.held, "the reply did not come: " + answered.describe())) return false;
  bool held = user_check(end_in_view(page), "the reply's end is not in view: " + evaluate(page, std::string(kEndBelowScript)));
  current_step = "closing and opening again";
  if (!user_check(close_like_a_user(app, *window), "the window did not close")) return false;
  auto again = open_with_composer(app);
  if (!again) return false;
  Page reopened(app, *again);
  held &= user_check(await_value(reopened, kThreadOverflowsScript, "yes", 20s) == "yes", "the reopened window does not show the chat");
  held &= user_check(end_in_view(reopened), "the reopened thread is not at the latest message: its end is " +
                                                evaluate(reopened, std::string(kEndBelowScript)) + " px below the view");

  current_step = "asking a question the model fails";
  if (!user_check(reopened.type_into_composer(std::string(testing::StreamingModel::kFailingQuestion)) && reopened.click_send(),
                  "typing and sending failed")) {
    return false;
  }
  const std::string shown = await_value(reopened, kFailureBelowScript, "0", 20s);
  held &= user_check(shown == "0", "the failure banner is not in view: " + shown);
  return held;
}

constexpr std::string_view kIslandTitle = "Saved by the island";

// The island's save of its drop chat: the chat in the store, then "chat-store-updated" naming it.
bool save_island_chat(const selftest::AppHandle& app) {
  auto saved = on_main<bool>(app, [](shell::Shell& shell) -> selftest::TaskReply<bool> {
    const auto state = shell.states().get<chat_commands::ChatCommandState>();
    if (!state) return std::unexpected(std::string("no chat state"));
    chat::Chat island;
    island.id = chat::new_uuid();
    island.title = std::string(kIslandTitle);
    island.updated = 1;
    island.messages.push_back(chat::new_message(chat::ChatRole::User, "hello from the island"));
    if (auto stored = state->session->store().save_chat(island); !stored) return std::unexpected(stored.error());
    chat::emit_store_updated(shell, nlohmann::ordered_json{{"chatId", island.id}});
    return true;
  });
  return saved && *saved;
}

std::vector<std::string> indexed_titles(const fs::path& chats) {
  std::ifstream in(chats / "index.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> titles;
  if (auto index = chat::read_index(text)) {
    for (const auto& [id, entry] : *index) titles.push_back(entry.summary.title);
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

bool island_saves_while_streaming(const selftest::AppHandle& app, const fs::path& chats) {
  auto window = open_with_composer(app);
  if (!window) return false;
  Page page(app, *window);
  current_step = "sending";
  if (!user_check(page.type_into_composer(kUserQuestion) && page.click_send(), "typing and sending failed")) return false;
  current_step = "waiting for part of the reply";
  auto partway = page.watch(20s, [](const PageState& state) {
    return !state.replies.empty() && state.replies.back().find("wave3") != std::string::npos;
  });
  if (!user_check(partway.held, "the reply did not start streaming: " + partway.describe())) return false;
  current_step = "saving the island's chat";
  if (!user_check(save_island_chat(app), "the island's chat was not saved")) return false;

  current_step = "waiting for the reply to end";
  const std::vector<std::string> both = [] {
    std::vector<std::string> titles{std::string(kUserQuestion), std::string(kIslandTitle)};
    std::sort(titles.begin(), titles.end());
    return titles;
  }();
  auto listed = page.watch(30s, [&](const PageState& state) {
    auto titles = state.titles;
    std::sort(titles.begin(), titles.end());
    return !state.replying && !state.replies.empty() && state.replies.back().find(fmt::format("wave{}", kPieces)) != std::string::npos &&
           titles == both;
  });
  bool held = user_check(listed.held, "the window does not list both chats after the reply: " + listed.describe());
  current_step = "reading the index";
  std::vector<std::string> indexed;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && (indexed = indexed_titles(chats)) != both) std::this_thread::sleep_for(50ms);
  held &= user_check(indexed == both, fmt::format("index.json lists: {}", fmt::join(indexed, " | ")));
  return held;
}

using Drive = std::function<bool(const selftest::AppHandle&, const testing::StreamingModel&, const fs::path& chats)>;

// The fresh process: the home, a model that streams a piece every 150 ms, the app; exits with 0
// when `drive` held.
[[noreturn]] void run_chat_app(const char* name, Drive drive) {
  std::thread([] {
    std::this_thread::sleep_for(100s);
    std::fprintf(stderr, "chat window user: no result in time, at step: %s\n", current_step.load());
    std::_Exit(3);
  }).detach();
  auto home = home::resolve_dir();
  if (!home) std::_Exit(2);
  auto runtime = runtime::Runtime::create();
  if (!runtime) std::_Exit(2);
  testing::StreamingModel model(**runtime, story_pieces(), 150ms);
  const fs::path chats = *home / "chats";
  const bool passed =
      testing::run_chat_app(name, **runtime, model.base(), [&](const selftest::AppHandle& app) { return drive(app, model, chats); });
  std::fflush(nullptr);
  std::_Exit(passed ? 0 : 1);
}

class ChatWindowUser : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display";
  }
};

TEST_F(ChatWindowUser, ClosingMidReplyKeepsTheMessageAndThePartialReplyForTheReopenedWindow) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window close", [](const auto& app, const auto& model, const auto& chats) { return close_mid_reply(app, model, chats); });
  });
}

TEST_F(ChatWindowUser, TheComposerHasTheFocusWhenTheWindowOpensAndComesBack) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window focus", [](const auto& app, const auto&, const auto&) { return composer_keeps_focus(app); });
  });
}

TEST_F(ChatWindowUser, ARightClickShowsNoViewMenuAndTheReloadKeysDoNotReload) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window menus", [](const auto& app, const auto&, const auto&) { return no_view_menu_and_no_reload(app); });
  });
}

TEST_F(ChatWindowUser, TheComposerScrollsOnlyOnceItsTextIsTallerThanItGrows) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window composer", [](const auto& app, const auto&, const auto&) { return composer_scrolls_only_when_full(app); });
  });
}

TEST_F(ChatWindowUser, TheWindowOpensAgainAtTheLatestMessageAndAFailureIsInView) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window reopen", [](const auto& app, const auto&, const auto&) { return reopens_at_the_latest_message(app); });
  });
}

TEST_F(ChatWindowUser, AChatTheIslandSavesWhileTheWindowStreamsStaysListedBesideTheWindowsChat) {
  util::testing::expect_in_fresh_process([]() -> bool {
    run_chat_app("chat window island save", [](const auto& app, const auto&, const auto& chats) { return island_saves_while_streaming(app, chats); });
  });
}

}  // namespace
}  // namespace zanvel::chat_window
