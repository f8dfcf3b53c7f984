// ScriptedTalkKey: a talk-key port for tests and the talk self-test. It keeps the event sender of
// the last start so a script can push key events into the real driver.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/desktop/ports.h"

namespace zanvel::agent {

class ScriptedTalkKey : public desktop::TalkKeyPort {
 public:
  ScriptedTalkKey();

  // Stores `events`, closing a channel stored earlier. Never fails.
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(
      runtime::Sender<desktop::TalkKeyEvent> events) override;

  // Sends `kind` stamped with the clock's current instant; false when no driver takes it.
  bool push(desktop::TalkKeyKind kind);
  // Drops the stored sender, as if the hook thread had ended.
  void end();
  bool running() const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    bool running = false;
    std::optional<runtime::Sender<desktop::TalkKeyEvent>> events;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace zanvel::agent
