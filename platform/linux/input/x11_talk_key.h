// The talk key on X11: a thread of its own reads XInput2 raw key events of the root window
// from a private Xlib connection and reports right Ctrl as press, release and other-key events.
// Nothing is grabbed, so every key still reaches the focused window; XTest keys count as real.
#pragma once

#include "core/desktop/ports.h"

namespace zanvel::platform::input {

class X11TalkKey : public desktop::TalkKeyPort {
 public:
  // Unavailable when no X display answers or it has no XInput 2.
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(
      runtime::Sender<desktop::TalkKeyEvent> events) override;
};

}  // namespace zanvel::platform::input
