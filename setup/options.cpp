#include "setup/options.h"

#include <string_view>

#include "core/util/text.h"

namespace zanvel::installer {
namespace {

constexpr std::string_view kInstallingPrefix = "installing:";

std::expected<float, std::string> parse_percent(const std::string& text) {
  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto invalid = [&] { return std::unexpected("invalid installing percent: " + text); };
  if (digits.empty()) return invalid();
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return invalid();
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return invalid();
  }
  return static_cast<float>(value > 100 ? 100 : value) / 100.0f;
}

std::expected<QaState, std::string> parse_qa_state(const std::string& typed) {
  const std::string value = util::ascii_lower(typed);
  if (value == "waking") return QaState{QaState::Phase::Waking};
  if (value == "idle") return QaState{QaState::Phase::Idle};
  if (value == "finished") return QaState{QaState::Phase::Finished};
  if (value == "failed") return QaState{QaState::Phase::Failed};
  if (value.starts_with(kInstallingPrefix)) {
    auto fraction = parse_percent(value.substr(kInstallingPrefix.size()));
    if (!fraction) return std::unexpected(fraction.error());
    return QaState{QaState::Phase::Installing, *fraction};
  }
  return std::unexpected("unknown --qa-state value: " + typed);
}

}  // namespace

std::expected<SetupOptions, std::string> parse_options(const std::vector<std::string>& args) {
  SetupOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = util::ascii_lower(args[i]);
    if (arg == "/s" || arg == "-s" || arg == "--silent") {
      options.silent = true;
    } else if (arg == "/uninstall" || arg == "--uninstall") {
      options.uninstall = true;
    } else if (arg == "/purge-data" || arg == "--purge-data") {
      options.purge_data = true;
    } else if (arg == "/launch" || arg == "--launch") {
      options.launch = LaunchChoice::Yes;
    } else if (arg == "/no-launch" || arg == "--no-launch") {
      options.launch = LaunchChoice::No;
    } else if (arg == "--qa-force-webview2-missing") {
      options.qa_force_webview2_missing = true;
    } else if (arg == "--qa-state") {
      if (i + 1 >= args.size()) return std::unexpected(std::string("missing value after --qa-state"));
      auto state = parse_qa_state(args[++i]);
      if (!state) return std::unexpected(state.error());
      options.qa_state = *state;
    } else {
      return std::unexpected("unknown option: " + args[i]);
    }
  }
  return options;
}

bool wants_launch(const SetupOptions& options) {
  switch (options.launch) {
    case LaunchChoice::Yes:
      return true;
    case LaunchChoice::No:
      return false;
    case LaunchChoice::Unspecified:
      return !options.silent;
  }
  return false;
}

}  // namespace zanvel::installer
