// The rule that no calendar change is made on the model's word alone: a call's action key, the
// label naming which calendar an event is on, and the gate that asks first and lets the same
// call through only after the user's yes (the consent check).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/calendar/context.h"

namespace zanvel::calendar {

// "<action> " then the members but "notify" in key order, each "key=<compact JSON>", joined by "|".
std::string action_key(std::string_view action, const nlohmann::json& args);

// ", on your <domain> calendar" with two or more connected accounts (the address instead of the
// domain when another connected account shares it); "" otherwise.
std::string calendar_label(CalendarContext& context, const std::string& account);

// Go ahead (none) or the reply to hand back: the question, or the refusal of a confirmed call
// with guests that does not say whether to email them.
std::optional<nlohmann::json> confirm_gate(CalendarContext& context, const std::string& key, const std::string& question,
                                           const std::vector<std::string>& guests, std::optional<bool> notify);

// The "notify" argument when it is a JSON boolean.
std::optional<bool> notify_arg(const nlohmann::json& args);

}  // namespace zanvel::calendar
