#include "core/settings/settings_store.h"

#include <string>

#include "core/util/text.h"

namespace zanvel::settings {
namespace {

constexpr std::string_view kDefaultWakePhrase = "Hey Zanvel";

// Stores `text` and, once it is on disk, sends `change`.
std::expected<void, home::HomeError> set_and_notify(SettingsStore& store, std::string_view key,
                                                    std::string_view text,
                                                    SettingsChange change) {
  auto stored = store.set(key, nlohmann::json(std::string(text)));
  if (stored) store.notify(change);
  return stored;
}

// Stores `text`, or removes the key when it is empty.
std::expected<void, home::HomeError> set_or_remove(SettingsStore& store, std::string_view key,
                                                   std::string_view text) {
  if (text.empty()) return store.set(key, std::nullopt);
  return store.set(key, nlohmann::json(std::string(text)));
}

}  // namespace

std::expected<void, home::HomeError> set_trimmed(SettingsStore& store, std::string_view key,
                                                 std::string_view text) {
  return set_or_remove(store, key, util::trim_whitespace(text));
}

std::string wake_phrase(const SettingsStore& store) {
  return store.get_string("wakePhrase").value_or(std::string(kDefaultWakePhrase));
}

std::expected<void, home::HomeError> set_wake_phrase(SettingsStore& store, std::string_view text) {
  auto phrase = util::trim_whitespace(text);
  if (phrase.empty()) phrase = kDefaultWakePhrase;
  return set_and_notify(store, "wakePhrase", phrase, SettingsChange::WakePhrase);
}

bool speech_engine_is_apple(const SettingsStore& store) {
  auto engine = store.get_string("speechEngine");
  return engine && util::trim_whitespace(*engine) == "apple";
}

std::expected<void, home::HomeError> set_speech_engine(SettingsStore& store, bool apple) {
  return set_and_notify(store, "speechEngine", apple ? "apple" : "parakeet",
                        SettingsChange::SpeechEngine);
}

std::expected<void, home::HomeError> set_voice_language(SettingsStore& store,
                                                        std::string_view text) {
  auto language = util::trim_whitespace(text);
  if (language.empty()) language = "auto";
  return set_and_notify(store, "voiceLanguage", language, SettingsChange::VoiceLanguage);
}

std::expected<void, home::HomeError> set_github_username(SettingsStore& store,
                                                         std::string_view text) {
  auto name = util::trim_whitespace(text);
  while (name.starts_with('@')) name.remove_prefix(1);
  while (name.ends_with('@')) name.remove_suffix(1);
  return set_or_remove(store, "githubUsername", name);
}

std::expected<void, home::HomeError> set_rules_text(SettingsStore& store, std::string_view key,
                                                    std::string_view text,
                                                    std::string_view default_text) {
  auto rules = util::trim_whitespace(text);
  if (rules == default_text) return store.set(key, std::nullopt);
  return set_or_remove(store, key, rules);
}

}  // namespace zanvel::settings
