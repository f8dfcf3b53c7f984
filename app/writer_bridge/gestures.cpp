#include "app/writer_bridge/bridge.h"

#include <functional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "app/writer_bridge/practice.h"
#include "app/writer_overlay/overlay.h"
#include "core/log/log.h"

namespace zanvel::writer_bridge {
namespace {

namespace asio = boost::asio;
using agent::TalkGesture;

// Opens the edit bar on the focused field; the words of why it did not open, otherwise.
std::optional<std::string> open_edit(writer::WriterService& writer) {
  writer_overlay::reopen_bar();
  auto opened = writer::service::open_edit(writer);
  if (opened) return std::nullopt;
  log::write_line("writer: open_edit ignored: " + opened.error().message());
  return opened.error().message();
}

asio::awaitable<void> send_edit(shell::Shell& app, std::shared_ptr<WriterBridge> bridge) {
  std::string draft = bridge->take_draft();
  co_await writer_overlay::restore_focus(app);
  auto writer = bridge->writer();
  auto result = co_await writer::service::handle_submit(std::move(writer), std::move(draft), false, true);
  if (result && !*result) log::write_line("writer: send_edit stopped: " + result->error().message());
  report_bar_outcome(app, practice_outcome(result));
}

// A dictation that ran no job heard nothing: the writer's last message says why, when it has one.
// One that heard no words was written from the writer's guess, not from the voice.
PracticeOutcome dictation_outcome(writer::WriterService& writer, const std::optional<writer::DictatedJob>& job) {
  if (job) return dictated_outcome(*job);
  std::string shown = writer.last_message();
  if (shown.empty()) shown = std::string(kNothingDictated);
  return {PracticeOutcome::Kind::Failed, std::move(shown)};
}

// The focus goes back to the field's window before the transcript is submitted.
asio::awaitable<void> submit_dictation(shell::Shell& app, std::shared_ptr<WriterBridge> bridge) {
  writer::FocusReturn focus_return = [&app]() -> asio::awaitable<void> { co_await writer_overlay::restore_focus(app); };
  auto submission = bridge->dictation()->submit(std::move(focus_return));
  auto job = co_await std::move(submission);
  if (job && !job->result) log::write_line("writer: dictation stopped: " + job->result.error().message());
  report_outcome(app, "dictate", dictation_outcome(*bridge->writer(), job));
}

// A dictation at its length limit is submitted as if the key had sent it.
asio::awaitable<void> start_dictation(shell::Shell& app, std::shared_ptr<WriterBridge> bridge) {
  auto executor = co_await asio::this_coro::executor;
  std::function<void()> on_full = [&app, executor, weak = std::weak_ptr<WriterBridge>(bridge)] {
    if (auto held = weak.lock()) asio::co_spawn(executor, submit_dictation(app, std::move(held)), asio::detached);
  };
  bridge->dictation()->start(std::move(on_full));
}

}  // namespace

asio::awaitable<void> handle_gesture(shell::Shell& app, std::shared_ptr<WriterBridge> bridge, TalkGesture gesture) {
  if (gesture != TalkGesture::Edit) report_practice(app, gesture);
  switch (gesture) {
    case TalkGesture::Edit:
      report_edit_opened(app, open_edit(*bridge->writer()));
      break;
    case TalkGesture::SendEdit:
      co_await send_edit(app, bridge);
      break;
    case TalkGesture::DictationStarted:
      co_await start_dictation(app, bridge);
      break;
    case TalkGesture::DictationSubmitted:
      co_await submit_dictation(app, bridge);
      break;
    case TalkGesture::DictationDiscarded:
      bridge->dictation()->discard();
      break;
    default:
      break;
  }
}

}  // namespace zanvel::writer_bridge
