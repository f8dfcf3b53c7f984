// The voice page: the voice, the speech engine, the wake phrase and whether it is listened for,
// meeting notes, and the writer's tap and edit rules, all kept in settings.json.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "core/json/describe.h"

namespace zanvel::island {
class LiveAppState;
}

namespace zanvel::dashboard {

struct VoiceUpdatePayload {
  std::optional<std::string> voice;
  std::optional<bool> wake_word;
  std::optional<std::string> wake_phrase;
  std::optional<std::string> speech_engine;
  std::optional<bool> meeting_notes;
  std::optional<std::string> writer_tap_rules;
  std::optional<std::string> writer_edit_rules;
  std::optional<bool> reset_writer_rules;
};

constexpr auto describe_json(json::Tag<VoiceUpdatePayload>) {
  return json::record("VoiceUpdatePayload", json::field("voice", &VoiceUpdatePayload::voice),
                      json::field("wakeWord", &VoiceUpdatePayload::wake_word),
                      json::field("wakePhrase", &VoiceUpdatePayload::wake_phrase),
                      json::field("speechEngine", &VoiceUpdatePayload::speech_engine),
                      json::field("meetingNotes", &VoiceUpdatePayload::meeting_notes),
                      json::field("writerTapRules", &VoiceUpdatePayload::writer_tap_rules),
                      json::field("writerEditRules", &VoiceUpdatePayload::writer_edit_rules),
                      json::field("resetWriterRules", &VoiceUpdatePayload::reset_writer_rules));
}

// VoiceView with its 12 keys in order.
nlohmann::ordered_json voice_view(const DashboardState& dash);

// Applies the payload in its fixed order, stopping at the first failing write; a new wake phrase
// goes to the island's state too when there is one (`island` may be null).
commands::CommandResult update_voice(const DashboardState& dash, const VoiceUpdatePayload& payload,
                                     const std::shared_ptr<island::LiveAppState>& island);

}  // namespace zanvel::dashboard
