// Ends a writer notice (the status chip) after its time, or at the user's next click or key
// anywhere on the desktop. The time is a main-loop timeout; clicks and keys come as XInput2 raw
// events on an X connection and a thread of the watch's own, which live only while a notice
// shows. Main thread only, callbacks included.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/writer/view_state.h"

namespace zanvel::writer_overlay {

// How long a notice stands when nothing else ends it.
inline constexpr std::chrono::milliseconds kNoticeTime{4000};

class NoticeWatch {
 public:
  // Called with the notice's text when it is to go.
  using Dismiss = std::function<void(const std::string& text)>;

  NoticeWatch(Dismiss dismiss, std::chrono::milliseconds time);
  ~NoticeWatch();
  NoticeWatch(const NoticeWatch&) = delete;
  NoticeWatch& operator=(const NoticeWatch&) = delete;

  // Follows each view shown: a new status starts the watch, any other view stops it.
  void follow(const writer::WriterViewState& state);

 private:
  class InputWait;
  void start(const std::string& text);
  void stop();
  void end_notice();
  static int on_time(void* self);

  Dismiss dismiss_;
  std::chrono::milliseconds time_;
  std::optional<std::string> shown_;
  unsigned timer_ = 0;
  std::unique_ptr<InputWait> input_;
  // Dropped with each notice, so that a click posted for an old one finds nothing to end.
  std::shared_ptr<bool> alive_;
};

}  // namespace zanvel::writer_overlay
