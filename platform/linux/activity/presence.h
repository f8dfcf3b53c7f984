// The user's presence on an X11 session: idle time from MIT-SCREEN-SAVER, and whether the
// session is locked by logind's LockedHint or the session's org.freedesktop.ScreenSaver. Every
// D-Bus question is time-limited. Safe from any thread.
#pragma once

#include "core/desktop/records.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::activity {

// `desktop_open` is true unless one of the two services says the session is locked.
desktop::UserPresence read_presence(x11::XConnection& x);

}  // namespace zanvel::platform::activity
