#include "core/onboarding/actions.h"

#include <fmt/format.h>

namespace zanvel::onboarding {
namespace action {

#define ZANVEL_BARE_ACTION(Name) \
  constexpr auto describe_json(json::Tag<Name>) { return json::record<Name>(#Name); }

ZANVEL_BARE_ACTION(AdvancePreSignIn)
ZANVEL_BARE_ACTION(BackPreSignIn)
ZANVEL_BARE_ACTION(OptOutSubagents)
ZANVEL_BARE_ACTION(StartTour)
ZANVEL_BARE_ACTION(AdvanceTutorial)
ZANVEL_BARE_ACTION(BackTutorial)
ZANVEL_BARE_ACTION(OpenSkipWinBack)
ZANVEL_BARE_ACTION(DismissSkipWinBack)
ZANVEL_BARE_ACTION(ConfirmSkipTour)
ZANVEL_BARE_ACTION(SkipOnboarding)
ZANVEL_BARE_ACTION(Replay)
ZANVEL_BARE_ACTION(FinishInterview)
ZANVEL_BARE_ACTION(SkipInterview)
ZANVEL_BARE_ACTION(TriggerTextMode)
ZANVEL_BARE_ACTION(CompleteFinale)
ZANVEL_BARE_ACTION(DismissOutOfTurn)
ZANVEL_BARE_ACTION(Close)
#undef ZANVEL_BARE_ACTION

constexpr auto describe_json(json::Tag<Jump>) { return json::record("Jump", json::field("step", &Jump::step)); }
constexpr auto describe_json(json::Tag<SetDock>) {
  return json::record("SetDock", json::field("inDock", &SetDock::inDock));
}
constexpr auto describe_json(json::Tag<PickDiscovery>) {
  return json::record("PickDiscovery", json::field("channel", &PickDiscovery::channel),
                      json::field("detail", &PickDiscovery::detail));
}
constexpr auto describe_json(json::Tag<PickAppLanguage>) {
  return json::record("PickAppLanguage", json::field("code", &PickAppLanguage::code));
}
constexpr auto describe_json(json::Tag<PickVoiceLanguage>) {
  return json::record("PickVoiceLanguage", json::field("code", &PickVoiceLanguage::code));
}
constexpr auto describe_json(json::Tag<PickAppearance>) {
  return json::record("PickAppearance", json::field("avatar", &PickAppearance::avatar),
                      json::field("color", &PickAppearance::color));
}
constexpr auto describe_json(json::Tag<PickVoice>) {
  return json::record("PickVoice", json::field("voiceId", &PickVoice::voiceId));
}
constexpr auto describe_json(json::Tag<ToggleSkill>) {
  return json::record("ToggleSkill", json::field("skillId", &ToggleSkill::skillId));
}
constexpr auto describe_json(json::Tag<ChooseModelPath>) {
  return json::record("ChooseModelPath", json::field("path", &ChooseModelPath::path));
}
constexpr auto describe_json(json::Tag<AdvancePermission>) {
  return json::record("AdvancePermission", json::field("simulateGrant", &AdvancePermission::simulateGrant));
}
constexpr auto describe_json(json::Tag<EnterTutorial>) {
  return json::record("EnterTutorial", json::field("step", &EnterTutorial::step));
}
constexpr auto describe_json(json::Tag<SubmitInterview>) {
  return json::record("SubmitInterview", json::field("answer", &SubmitInterview::answer));
}
constexpr auto describe_json(json::Tag<NoteGesture>) {
  return json::record("NoteGesture", json::field("gestureId", &NoteGesture::gestureId));
}
constexpr auto describe_json(json::Tag<NoteMicLevel>) {
  return json::record("NoteMicLevel", json::field("level", &NoteMicLevel::level));
}
constexpr auto describe_json(json::Tag<SetSpeakerVolume>) {
  return json::record("SetSpeakerVolume", json::field("percent", &SetSpeakerVolume::percent),
                      json::field("confirmed", &SetSpeakerVolume::confirmed));
}
constexpr auto describe_json(json::Tag<AwaitVoiceHello>) {
  return json::record("AwaitVoiceHello", json::field("typed", &AwaitVoiceHello::typed));
}

}  // namespace action

constexpr auto describe_json(json::Tag<OnboardingAction>) {
  using namespace action;
  return json::family<OnboardingAction>(
      "OnboardingAction", "type", json::alternative<AdvancePreSignIn>("advancePreSignIn"),
      json::alternative<BackPreSignIn>("backPreSignIn"), json::alternative<Jump>("jump"),
      json::alternative<SetDock>("setDock"), json::alternative<PickDiscovery>("pickDiscovery"),
      json::alternative<PickAppLanguage>("pickAppLanguage"), json::alternative<PickVoiceLanguage>("pickVoiceLanguage"),
      json::alternative<PickAppearance>("pickAppearance"), json::alternative<PickVoice>("pickVoice"),
      json::alternative<ToggleSkill>("toggleSkill"), json::alternative<OptOutSubagents>("optOutSubagents"),
      json::alternative<ChooseModelPath>("chooseModelPath"), json::alternative<AdvancePermission>("advancePermission"),
      json::alternative<StartTour>("startTour"), json::alternative<AdvanceTutorial>("advanceTutorial"),
      json::alternative<BackTutorial>("backTutorial"), json::alternative<EnterTutorial>("enterTutorial"),
      json::alternative<OpenSkipWinBack>("openSkipWinBack"), json::alternative<DismissSkipWinBack>("dismissSkipWinBack"),
      json::alternative<ConfirmSkipTour>("confirmSkipTour"), json::alternative<SkipOnboarding>("skipOnboarding"),
      json::alternative<Replay>("replay"), json::alternative<SubmitInterview>("submitInterview"),
      json::alternative<FinishInterview>("finishInterview"), json::alternative<SkipInterview>("skipInterview"),
      json::alternative<TriggerTextMode>("triggerTextMode"), json::alternative<NoteGesture>("noteGesture"),
      json::alternative<NoteMicLevel>("noteMicLevel"), json::alternative<SetSpeakerVolume>("setSpeakerVolume"),
      json::alternative<AwaitVoiceHello>("awaitVoiceHello"), json::alternative<CompleteFinale>("completeFinale"),
      json::alternative<DismissOutOfTurn>("dismissOutOfTurn"), json::alternative<Close>("close"));
}

namespace {

constexpr auto& kFamily = json::description_of<OnboardingAction>;

// The fields named "step" and "path" also come as {"name": {}}; the reader takes {"name": null}.
void unit_objects_to_null(nlohmann::json& object) {
  for (const char* key : {"step", "path"}) {
    auto field = object.find(key);
    if (field == object.end() || !field->is_object() || field->size() != 1) continue;
    auto& inner = field->begin().value();
    if (inner.is_object() && inner.empty()) inner = nullptr;
  }
}

// Byte order of keys, as the reader takes them.
nlohmann::json sorted_copy(const nlohmann::ordered_json& value) {
  return nlohmann::json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::expected<OnboardingAction, std::string> read_array_form(const nlohmann::json& array) {
  if (array.empty()) return std::unexpected(json::missing_field("type"));
  const nlohmann::json& tag = array.front();
  if (!tag.is_string()) return std::unexpected(json::invalid_type(json::found_value(tag), "variant identifier"));
  const std::string tag_value = tag.get<std::string>();
  std::optional<std::expected<OnboardingAction, std::string>> result;
  json::for_each_indexed(kFamily.alternatives, [&](auto i, const auto& alternative) {
    using Record = typename std::decay_t<decltype(alternative)>::RecordType;
    if (result || alternative.tag_value != tag_value) return;
    constexpr std::size_t fields = std::decay_t<decltype(json::description_of<Record>)>::field_count;
    const std::size_t given = array.size() - 1;
    if (given > fields) {
      result = std::unexpected(json::invalid_length(
          given, fmt::format("{} element{} in sequence", fields, fields == 1 ? "" : "s")));
      return;
    }
    nlohmann::json elements = nlohmann::json::array();
    for (std::size_t k = 1; k < array.size(); ++k) elements.push_back(array[k]);
    Record record{};
    std::string error;
    const std::string wanted = fmt::format("struct variant {}::{}", kFamily.name, json::description_of<Record>.name);
    if (fields == 0 || json::detail::read_record_value(elements, record, wanted, error)) {
      result = OnboardingAction(std::in_place_index<i>, std::move(record));
    } else {
      result = std::unexpected(std::move(error));
    }
  });
  if (!result) {
    static constexpr auto tags = std::apply(
        [](const auto&... alternative) {
          return std::array<std::string_view, sizeof...(alternative)>{alternative.tag_value...};
        },
        kFamily.alternatives);
    return std::unexpected(json::unknown_variant(tag_value, tags));
  }
  return std::move(*result);
}

}  // namespace

std::string_view action_tag(const OnboardingAction& action) {
  std::string_view tag;
  json::for_each_indexed(kFamily.alternatives, [&](auto i, const auto& alternative) {
    if (action.index() == i) tag = alternative.tag_value;
  });
  return tag;
}

std::expected<OnboardingAction, std::string> read_action(const nlohmann::ordered_json& value) {
  nlohmann::json sorted = sorted_copy(value);
  if (sorted.is_array()) return read_array_form(sorted);
  if (sorted.is_object()) unit_objects_to_null(sorted);
  auto read = json::read_record<OnboardingAction>(sorted);
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

}  // namespace zanvel::onboarding
