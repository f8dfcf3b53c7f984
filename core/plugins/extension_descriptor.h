// What a validated extension offers: its tool declarations in the models' shape, which tools
// narrate or are voice-only, its instructions, its background tick and the host parts it uses.
// A plain value.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::plugins {

struct ExtensionDescriptor {
  std::vector<nlohmann::json> tool_declarations;
  std::set<std::string> declared_tools;
  std::set<std::string> narrating_tools;
  std::set<std::string> voice_only_tools;
  std::string instructions;
  std::optional<std::chrono::duration<double>> tick_interval;  // at least 60 s when present
  std::set<std::string> uses;
};

}  // namespace zanvel::plugins
