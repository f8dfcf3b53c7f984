// The setup program's command line: the switches as one record, or the message of the first
// bad argument.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zanvel::installer {

struct QaState {
  enum class Phase { Waking, Idle, Installing, Finished, Failed };
  Phase phase = Phase::Idle;
  float fraction = 0.0f;  // Installing only

  bool operator==(const QaState&) const = default;
};

enum class LaunchChoice { No, Yes, Unspecified };

struct SetupOptions {
  std::optional<QaState> qa_state;
  bool silent = false;
  bool uninstall = false;
  bool purge_data = false;
  bool qa_force_webview2_missing = false;
  LaunchChoice launch = LaunchChoice::Unspecified;
};

// `args` without the program's own name. The error is the message after "zanvel-setup: ".
std::expected<SetupOptions, std::string> parse_options(const std::vector<std::string>& args);

// Whether a finished install starts the installed program.
bool wants_launch(const SetupOptions& options);

}  // namespace zanvel::installer
