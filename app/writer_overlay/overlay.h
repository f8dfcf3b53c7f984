// The writer's two overlay windows: the bar ("writer") and the field face ("field-face"). Holds
// the last view state stored, places and shows both windows from it on the main thread and sends
// it to the pages as "writer-state", again whenever an overlay page finishes loading. Also gives
// the keyboard focus back to the program being written to.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "app/writer_overlay/notice_watch.h"
#include "core/writer/view_state.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::writer_overlay {

inline constexpr std::string_view kStateEvent = "writer-state";

// Replaces the process-wide cell and posts the window step with a copy. Any thread.
void store_state(shell::Shell& app, writer::WriterViewState state);

// A copy of the cell: the last state stored, the default before any.
writer::WriterViewState state_snapshot();

// Main thread: places, shows or hides both windows from `state`, then emits it to all pages.
void open_writer_overlays(shell::Shell& app, const writer::WriterViewState& state);

// From the next state on, a notice (the status chip) goes after its time or at the user's next
// click or key, through `dismiss`. Any thread; the watch itself lives on the main thread.
void end_notices_with(NoticeWatch::Dismiss dismiss);

// From the next bar on, an Escape that reaches the bar's window runs `cancel` on the main thread,
// before the page handles keys as after: the page never sees it. Any thread.
void cancel_bar_with(std::function<void()> cancel);

// Makes every finished overlay page load send the cell's state again; main thread, once.
void install(shell::Shell& app);

// Hides the bar and brings the window the user worked in back to the front, waiting up to about
// half a second for it to become active. From then on states in edit mode keep the bar hidden,
// until one in another mode arrives or `reopen_bar` is called.
boost::asio::awaitable<void> restore_focus(shell::Shell& app);

// Lets the next state in edit mode show the bar again: the user asked for it. Any thread; takes
// effect in order with the states stored after it.
void reopen_bar();

}  // namespace zanvel::writer_overlay
