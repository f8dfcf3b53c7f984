// The writer's system text: a fixed frame around the edit bar rules and the tap rules, each of
// which the user may replace in the settings. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::writer::prompt {

// The defaults of "writerEditRules" and "writerTapRules", as the settings pages show them.
extern const std::string_view kDefaultEditRules;
extern const std::string_view kDefaultTapRules;

std::string rules(const settings::SettingsStore& settings);

}  // namespace zanvel::writer::prompt
