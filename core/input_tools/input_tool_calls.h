// The six input tool bodies behind input_tools::run: argument checks, coordinate mapping, the
// action sent and the naming of what was hit. Blocking; safe to call from several threads.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/input_tools/input_tools.h"

namespace zanvel::input_tools {

// One call by tool name, without the "front" key; {"error": ...} for every failure.
nlohmann::json run_tool_call(InputTools& tools, std::string_view name, const nlohmann::json& args,
                             const std::optional<ScreenFrame>& frame);

// What the focused field reports after typing, as a phrase for the model.
std::string describe_typed_field(InputTools& tools);

}  // namespace zanvel::input_tools
