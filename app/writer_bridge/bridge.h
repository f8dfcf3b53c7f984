// The writer's front doors in the app: the managed `WriterBridge` with the edit bar's draft, the
// writer's five page commands, the talk gestures meant for the writer, and the tasks that carry
// the writer's view to the overlay windows and keep the field face beside the focused field.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "app/commands/dispatch.h"
#include "core/agent/talk_gesture.h"
#include "core/runtime/runtime.h"
#include "core/writer/dictation_recorder.h"
#include "core/writer/service.h"

namespace zanvel::writer_bridge {

inline constexpr std::chrono::milliseconds kFaceTickPeriod{150};

// Managed state of the writer commands: the writer, its dictation and the edit bar's draft. Safe
// from any thread; the draft's mutex is held only to copy or replace the text.
class WriterBridge {
 public:
  // Dictation listens through `microphone`.
  WriterBridge(std::shared_ptr<writer::WriterService> writer, std::shared_ptr<writer::DictationMicrophone> microphone)
      : writer_(writer), dictation_(writer::DictationRecorder::create(std::move(writer), std::move(microphone))) {}

  const std::shared_ptr<writer::WriterService>& writer() const { return writer_; }
  const std::shared_ptr<writer::DictationRecorder>& dictation() const { return dictation_; }
  void set_draft(std::string draft);
  // The draft, leaving it empty.
  std::string take_draft();

 private:
  std::shared_ptr<writer::WriterService> writer_;
  std::shared_ptr<writer::DictationRecorder> dictation_;
  std::mutex mutex_;
  std::string draft_;
};

// The rows writer_submit, writer_cancel, writer_draft_changed, writer_dictate_cancel, writer_state.
void add_writer_commands(commands::CommandTable& table);

// Handles one writer gesture to its end, every wait included: the onboarding's practice report,
// then Edit opens the edit bar, SendEdit submits the draft, DictationStarted starts listening,
// DictationSubmitted transcribes and submits what was said and DictationDiscarded drops it. The
// agent's gestures (Toggle and the holds) are not handled here.
boost::asio::awaitable<void> handle_gesture(shell::Shell& app, std::shared_ptr<WriterBridge> bridge,
                                            agent::TalkGesture gesture);

// Ends the edit the bar shows, drops its draft and gives the focus back to the edited window.
boost::asio::awaitable<void> cancel_edit(shell::Shell& app, std::shared_ptr<WriterBridge> bridge);

// Carries every new view of the writer to the overlay until the writer's sender goes away.
boost::asio::awaitable<void> run_view_publisher(shell::Shell& app, std::shared_ptr<writer::WriterService> writer);

// Every 150 ms, for the life of the app: reads the focused field, places the face in the
// writer's view and publishes it. Where the field port tells focus changes, a tick that found
// no field for the face (the writer bar hidden) sleeps until the focus moves or the bar shows.
// Where it tells field changes, a face beside a field with the agent idle sleeps until the field
// changes, the field's window moves or is resized (with the app's WindowMoves), the agent's look
// changes or the bar shows; at most one read per period still.
boost::asio::awaitable<void> run_face_tick(shell::Shell& app, runtime::Runtime& runtime,
                                           std::shared_ptr<writer::WriterService> writer);

enum class FaceTick { Run, Skip };

// Main thread, once: starts the view publisher and, with FaceTick::Run, the watch of the active
// window's moves (a managed WindowMoves) and the field-face tick, lets
// the writer's notices end after their time or at the next click or key, and lets an Escape on
// the bar's window cancel the edit.
void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<writer::WriterService> writer,
           FaceTick face_tick);

}  // namespace zanvel::writer_bridge
