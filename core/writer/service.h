// WriterService: the one writer object. It holds the writer's ports and, behind one mutex, the
// writer state (the published view, the open edit session, the status text, the busy flag and the
// request generation), and publishes every new view on a watch channel. Safe to use from any
// thread; the mutex is held only for short sections, never while a port works.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/memory_port.h"
#include "core/desktop/ports.h"
#include "core/runtime/notify.h"
#include "core/runtime/watch.h"
#include "core/writer/job.h"
#include "core/writer/ports.h"
#include "core/writer/view_state.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::writer {

inline constexpr std::string_view kDraftHint = "This draft \u00B7 Hold Right Ctrl to dictate";
inline constexpr std::string_view kBesideFieldsSetting = "zanvel.face.besideFields";
inline constexpr std::string_view kAnswerHint = "Enter to apply \u00B7 Hold Right Ctrl to dictate";

struct EditSession {
  FieldRecord field;
  std::vector<Clarification> clarifications;
  std::vector<ClarifyMessage> clarify_messages;
  std::string hint;
  std::optional<std::string> pending_input;
  std::optional<std::string> pending_question;
  float mic_level = 0;
  bool pending_dictated = false;
  bool listening = false;
  bool transcribing = false;
};

// The last instruction submitted in the edit bar, for the agent.
struct EditBarRecord {
  std::string text;
  std::string window_title;
  std::chrono::system_clock::time_point at;
};

struct WriterState {
  WriterViewState view;
  std::optional<EditSession> session;
  std::string status_text;
  std::uint64_t generation = 0;
  bool busy = false;
  std::optional<EditBarRecord> edit_bar;
};

struct WriterPorts {
  std::shared_ptr<desktop::FieldPort> field;
  std::shared_ptr<WriterModel> model;
  std::shared_ptr<chat::MemoryStore> memory;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<WindowContext> window_context;
  std::shared_ptr<DictationTranscriber> dictation;
};

class WriterService {
 public:
  explicit WriterService(WriterPorts ports);

  const WriterPorts& ports() const { return ports_; }
  // A receiver of the published views.
  runtime::WatchReceiver<WriterViewState> subscribe() const { return receiver_; }

  // Runs `change` on the state under the mutex, places the face, and publishes a copy of the view
  // after the mutex is released; returns that copy.
  template <class F>
  WriterViewState change_and_publish(F change) {
    WriterViewState copy;
    {
      std::lock_guard lock(mutex_);
      change(state_);
      place_face(state_);
      copy = state_.view;
    }
    publish(copy);
    return copy;
  }

  // As change_and_publish when `change` returns true; otherwise nothing is published.
  template <class F>
  std::optional<WriterViewState> change_and_publish_if(F change) {
    WriterViewState copy;
    {
      std::lock_guard lock(mutex_);
      if (!change(state_)) return std::nullopt;
      place_face(state_);
      copy = state_.view;
    }
    publish(copy);
    return copy;
  }

  // Runs `read` on the state under the mutex and returns its result.
  template <class F>
  auto with_state(F read) {
    std::lock_guard lock(mutex_);
    return read(state_);
  }

  void publish(WriterViewState view);

  // The face fields of the writer's own view: beside the edited field in edit mode while the
  // setting "zanvel.face.besideFields" is on, hidden otherwise. Call under the mutex (from a
  // `with_state` or `change_and_publish` body).
  void place_face(WriterState& state) const;

  // Marks a job as running on a field with these bounds and gives its generation; none, with
  // nothing changed, while another job runs.
  std::optional<std::uint64_t> start_job(std::optional<desktop::Rect> bounds);

  bool is_busy();
  bool is_editing();
  std::optional<std::string> pending_question();
  std::string last_message();
  // The sentence telling the agent what the user last submitted in the edit bar; empty without
  // one from the last 15 minutes.
  std::string edit_bar_context_at(std::chrono::system_clock::time_point now);
  std::string edit_bar_context();

  // Wakes its waiters at every focus move the field port tells; the port's watch starts at the
  // first call. Null when the port cannot tell moves.
  std::shared_ptr<runtime::Notify> focus_moves();
  // The agent's read_field and write_text tools.
  nlohmann::json read_field_tool();
  nlohmann::json write_text_tool(const std::string& text, bool replace_all);

 private:
  using ViewChannel = std::pair<runtime::WatchSender<WriterViewState>, runtime::WatchReceiver<WriterViewState>>;
  WriterService(WriterPorts ports, ViewChannel channel);

  WriterPorts ports_;
  runtime::WatchSender<WriterViewState> sender_;
  runtime::WatchReceiver<WriterViewState> receiver_;
  std::mutex mutex_;
  WriterState state_;
  std::once_flag focus_watch_;
  std::shared_ptr<runtime::Notify> focus_moves_;
};

namespace service {

// The edit bar's part of the view, from the session.
EditMode edit_view(const EditSession& session);

// Opens an edit session on the focused field; the published view.
std::expected<WriterViewState, WriterError> open_edit(WriterService& service);
// Cancels: the generation moves on, the session goes, the view hides.
void reset(WriterService& service);
// Ends listening and republishes.
void refresh_view(WriterService& service);
void set_outcome(WriterService& service, std::string text, std::optional<desktop::Rect> bounds);
// Hides the status `text` when the view still shows it (its time passed, or the user clicked or
// typed); false when the view had moved on. The session, busy and the generation are not touched.
bool dismiss_status(WriterService& service, const std::string& text);
// Ends a job with an error shown as the status.
void fail(WriterService& service, const WriterError& error, std::optional<desktop::Rect> bounds);

// How long a submit waits for the focus to come back from the bar to the edited window's field
// while another window's field has it, and while no field has it (on a loaded desktop the edited
// window's program can take seconds to mark its field again).
inline constexpr std::chrono::milliseconds kFieldReturnLimit{1000};
inline constexpr std::chrono::milliseconds kFocusTransitLimit{5000};

// Starts the job of a submitted instruction; none when nothing was to be done. The field is the
// focused one once it is in the window the edit was opened on (or after the limits above).
boost::asio::awaitable<std::optional<JobResult>> handle_submit(std::shared_ptr<WriterService> service,
                                                               std::string instruction, bool dictated,
                                                               bool guess_if_empty);

}  // namespace service

}  // namespace zanvel::writer
