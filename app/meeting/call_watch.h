// The desktop's meetings: the watch on the sound server's recording streams that tells the
// meeting session when a call app records, the session with its notices, audio and notes ports,
// and its end when the program quits. Started once on the main thread by the start-up; the watch
// then runs on libpulse's thread and the session on the runtime.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/pulse/source_output_watch.h"
#include "core/meeting/session.h"

namespace zanvel::shell {
class Shell;
}
namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::chat {
class MemoryStore;
}
namespace zanvel::provider {
class Provider;
}
namespace zanvel::calendar {
struct CalendarContext;
}

namespace zanvel::app {

// The managed state that keeps the watch and the session alive.
struct CallWatch {
  std::shared_ptr<meeting::MeetingSession> session;
  std::unique_ptr<audio::SourceOutputWatch> watch;
};

struct CallWatchInputs {
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<provider::Provider> provider;  // may be null: the notes then have no summary
  std::shared_ptr<chat::MemoryStore> memory;
  std::shared_ptr<calendar::CalendarContext> calendar;  // may be null: the notes then know no event
};

// Whether some stream of `outputs`, not one of this process's, belongs to a call app.
bool any_call(const audio::SourceOutputs& outputs);

std::expected<void, std::string> start_call_watch(shell::Shell& app, runtime::Runtime& runtime, CallWatchInputs inputs);

// Ends a recording in progress and writes its notes, for at most `limit`; the tracks are
// complete either way. For the quit, after the main loop ended and before the runtime stops.
void finish_meetings(shell::Shell& app, runtime::Runtime& runtime, std::chrono::seconds limit);

}  // namespace zanvel::app
