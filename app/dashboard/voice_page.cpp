#include "app/dashboard/voice_page.h"

#include "app/island/live_state.h"
#include "core/settings/settings_store.h"
#include "core/util/text.h"
#include "core/writer/prompt.h"

namespace zanvel::dashboard {
namespace {

constexpr std::string_view kDefaultVoice = "Aoede";
constexpr std::string_view kDefaultWakePhrase = "Hey Zanvel";

using Step = std::expected<void, home::HomeError>;

Step set_and_notify(settings::SettingsStore& store, std::string_view key, bool value, settings::SettingsChange change) {
  Step written = store.set(key, value);
  if (written) store.notify(change);
  return written;
}

Step store_speech_engine(settings::SettingsStore& store, std::string_view text) {
  std::string_view engine = util::trim_whitespace(text);
  if (engine == "apple") return settings::set_speech_engine(store, true);
  if (engine == "parakeet") return settings::set_speech_engine(store, false);
  return {};
}

Step store_rules(settings::SettingsStore& store, const VoiceUpdatePayload& payload) {
  if (payload.reset_writer_rules.value_or(false)) {
    if (Step written = settings::set_rules_text(store, "writerTapRules", writer::prompt::kDefaultTapRules, writer::prompt::kDefaultTapRules); !written) {
      return written;
    }
    return settings::set_rules_text(store, "writerEditRules", writer::prompt::kDefaultEditRules, writer::prompt::kDefaultEditRules);
  }
  if (payload.writer_tap_rules) {
    if (Step written = settings::set_rules_text(store, "writerTapRules", *payload.writer_tap_rules, writer::prompt::kDefaultTapRules);
        !written) {
      return written;
    }
  }
  if (payload.writer_edit_rules) {
    return settings::set_rules_text(store, "writerEditRules", *payload.writer_edit_rules, writer::prompt::kDefaultEditRules);
  }
  return {};
}

}  // namespace

nlohmann::ordered_json voice_view(const DashboardState& dash) {
  const settings::SettingsStore& store = *dash.settings;
  return {{"voice", store.get_string("voice").value_or(std::string(kDefaultVoice))},
          {"voices", {"Aoede", "Kore", "Leda", "Puck", "Charon", "Fenrir"}},
          {"speechEngine", settings::speech_engine_is_apple(store) ? "apple" : "parakeet"},
          {"wakeWord", store.get_flag("wakeWord").value_or(true)},
          {"wakePhrase", settings::wake_phrase(store)},
          {"defaultWakePhrase", kDefaultWakePhrase},
          {"meetingNotes", store.get_flag("meetingNotes").value_or(true)},
          {"writerTapRules", store.get_string("writerTapRules").value_or(std::string(writer::prompt::kDefaultTapRules))},
          {"writerEditRules", store.get_string("writerEditRules").value_or(std::string(writer::prompt::kDefaultEditRules))},
          {"defaultWriterTapRules", writer::prompt::kDefaultTapRules},
          {"defaultWriterEditRules", writer::prompt::kDefaultEditRules},
          {"talkKeyLabel", "right Ctrl"},
          {"microphone", permission_state(dash.permissions->known(Permission::Microphone))}};
}

commands::CommandResult update_voice(const DashboardState& dash, const VoiceUpdatePayload& payload,
                                     const std::shared_ptr<island::LiveAppState>& island) {
  settings::SettingsStore& store = *dash.settings;
  auto failed = [](const Step& step) { return !step.has_value(); };
  if (payload.voice) {
    if (Step written = store.set("voice", *payload.voice); failed(written)) return std::unexpected(written.error().message());
  }
  if (payload.speech_engine) {
    if (Step written = store_speech_engine(store, *payload.speech_engine); failed(written)) {
      return std::unexpected(written.error().message());
    }
  }
  if (payload.wake_word) {
    if (Step written = set_and_notify(store, "wakeWord", *payload.wake_word, settings::SettingsChange::WakeWord);
        failed(written)) {
      return std::unexpected(written.error().message());
    }
  }
  if (payload.wake_phrase) {
    if (Step written = settings::set_wake_phrase(store, *payload.wake_phrase); failed(written)) {
      return std::unexpected(written.error().message());
    }
    if (island) {
      std::string phrase = settings::wake_phrase(store);
      island->update([&](island::AppState& state) { state.wake_phrase = phrase; });
    }
  }
  if (payload.meeting_notes) {
    if (Step written = store.set("meetingNotes", *payload.meeting_notes); failed(written)) {
      return std::unexpected(written.error().message());
    }
  }
  if (Step written = store_rules(store, payload); failed(written)) return std::unexpected(written.error().message());
  return voice_view(dash);
}

}  // namespace zanvel::dashboard
