// The install: one fixed list of steps with fixed progress points, run by the silent console
// install on the main thread and by the window's worker thread. The first failing step ends it;
// what earlier steps did stays.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "setup/install_mode.h"
#include "setup/payload.h"
#include "setup/running_app.h"
#include "setup/setup_error.h"
#include "setup/worker_channel.h"

namespace zanvel::installer {

// What the sequence takes from the running program; tests give their own.
struct SetupContext {
  const Payload* payload = nullptr;
  std::filesystem::path self;                          // this program's path
  std::filesystem::path self_image = "/proc/self/exe"; // where its bytes are read
  std::string version;
  std::function<std::optional<std::string>()> detect_webkit;
  CloseTimings close_timings;

  // The running program's own: its embedded payload (defined beside main).
  static SetupContext for_this_program();
};

struct InstallOutcome {
  InstallMode mode = InstallMode::Fresh;
  bool closed_running = false;
  std::string note;
  std::filesystem::path program;
};

using Reporter = std::function<void(float fraction, std::string_view text)>;

std::expected<InstallOutcome, SetupError> install_sequence(const Reporter& report, bool force_webkit_missing,
                                                           const SetupContext& context);

// The worker thread's body: Progress events, then Finished or Failed; the sender goes last.
void install_worker(EventSender sender, bool force_webkit_missing, const SetupContext& context);

}  // namespace zanvel::installer
