#include "app/island/view_state.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/chat_commands/island_chat.h"
#include "core/util/text.h"

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 7> kPhases = {"idle",     "connecting", "listening", "thinking",
                                                     "speaking", "acting",     "error"};
constexpr std::array<std::string_view, 3> kPromptKinds = {"agentQuestion", "agentFinished", "zanvelQuestion"};
constexpr std::array<std::string_view, 5> kAvatars = {"classic", "glow", "sparkle", "pixel", "beads"};
constexpr std::array<std::string_view, 6> kColors = {"white", "mint", "sky", "lavender", "pink", "amber"};
constexpr std::array<std::string_view, 4> kMoods = {"happy", "playful", "calm", "sassy"};
constexpr std::array<std::string_view, 3> kGlassStyles = {"tinted", "clear", "solid"};
constexpr std::array<std::string_view, 2> kAppearances = {"dark", "light"};

template <class Enum, std::size_t N>
std::string name_of(const std::array<std::string_view, N>& names, Enum value) {
  return std::string(names.at(static_cast<std::size_t>(value)));
}

template <class Enum, std::size_t N>
std::optional<Enum> enum_named(const std::array<std::string_view, N>& names, std::string_view text) {
  const auto found = std::find(names.begin(), names.end(), text);
  if (found == names.end()) return std::nullopt;
  return static_cast<Enum>(found - names.begin());
}

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

template <class T>
Json optional_text(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <class T, class Write>
Json list(const std::vector<T>& items, Write write) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(write(item));
  return out;
}

Json option_json(const PromptOption& option) {
  Json out = Json::object();
  out["label"] = option.label;
  out["description"] = option.description;
  return out;
}

Json question_json(const PromptQuestion& question) {
  Json out = Json::object();
  out["id"] = question.id;
  out["header"] = question.header;
  out["question"] = question.question;
  out["options"] = list(question.options, option_json);
  out["multiSelect"] = question.multi_select;
  return out;
}

Json project_json(const IslandProject& project) {
  Json out = Json::object();
  out["title"] = project.title;
  out["path"] = project.path;
  out["iconPath"] = optional_text(project.icon_path);
  out["emoji"] = optional_text(project.emoji);
  out["letters"] = optional_text(project.letters);
  out["color"] = optional_text(project.color);
  return out;
}

// The trimmed text of a string setting matched exactly against `names`.
template <class Enum, std::size_t N>
void apply_word(const settings::SettingsStore& store, std::string_view key,
                const std::array<std::string_view, N>& names, Enum& target) {
  const auto text = store.get_string(key);
  if (!text) return;
  if (auto value = enum_named<Enum>(names, util::trim_whitespace(*text))) target = *value;
}

}  // namespace

std::string_view phase_name(AgentPhase phase) { return kPhases.at(static_cast<std::size_t>(phase)); }

std::optional<EyeAvatar> parse_eye_avatar(std::string_view text) { return enum_named<EyeAvatar>(kAvatars, text); }

Json to_json(const IslandPromptItem& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["kind"] = name_of(kPromptKinds, item.kind);
  out["agent"] = item.agent;
  out["sessionID"] = item.session_id;
  out["sessionTitle"] = item.session_title;
  out["cwd"] = item.cwd;
  out["surface"] = item.surface;
  out["preview"] = item.preview;
  out["summary"] = item.summary;
  out["questions"] = list(item.questions, question_json);
  out["createdAt"] = item.created_at;
  return out;
}

Json to_json(const IslandRunningAgent& agent) {
  Json out = Json::object();
  out["id"] = agent.id;
  out["name"] = agent.name;
  out["agent"] = agent.agent;
  out["step"] = agent.step;
  out["latestOutput"] = agent.latest_output;
  out["canSteer"] = agent.can_steer;
  out["stepIndex"] = agent.step_index;
  out["totalSteps"] = agent.total_steps;
  out["progress"] = agent.progress ? number(*agent.progress) : Json(nullptr);
  out["startedAt"] = agent.started_at;
  return out;
}

Json to_json(const AppState& state) {
  const auto prompt = [](const IslandPromptItem& item) { return to_json(item); };
  Json out = Json::object();
  out["phase"] = std::string(phase_name(state.phase));
  out["micLevel"] = number(state.mic_level);
  out["outLevel"] = number(state.out_level);
  out["caption"] = state.caption;
  out["actionText"] = state.action_text;
  out["errorText"] = state.error_text;
  out["micClosed"] = state.mic_closed;
  out["wakePhrase"] = state.wake_phrase;
  out["nudge"] = state.nudge;
  out["prompts"] = list(state.prompts, prompt);
  out["localAgentPrompts"] = list(state.local_agent_prompts, prompt);
  out["runningAgents"] = list(state.running_agents, [](const IslandRunningAgent& a) { return to_json(a); });
  out["fullScreenVideo"] = state.full_screen_video;
  out["chat"] = list(state.chat, chat_commands::island_line_json);
  out["dropChatKind"] = state.drop_chat_kind
                            ? Json(*state.drop_chat_kind == DropChatKind::Casual ? "casual" : "complex")
                            : Json(nullptr);
  out["projects"] = list(state.projects, project_json);
  out["dropProjectPath"] = optional_text(state.drop_project_path);
  out["projectPickerOpen"] = state.project_picker_open;
  out["chatReplying"] = state.chat_replying;
  out["chatStreaming"] = state.chat_streaming;
  out["chatAction"] = state.chat_action;
  out["canLeavePromptUnread"] = state.can_leave_prompt_unread;
  Json face = Json::object();
  face["avatar"] = name_of(kAvatars, state.face.avatar);
  face["color"] = name_of(kColors, state.face.color);
  face["mood"] = name_of(kMoods, state.face.mood);
  out["face"] = std::move(face);
  Json glass = Json::object();
  glass["style"] = name_of(kGlassStyles, state.glass.style);
  glass["clarity"] = number(state.glass.clarity);
  out["glass"] = std::move(glass);
  out["appearance"] = name_of(kAppearances, state.appearance);
  return out;
}

AppState load_face_preferences(const settings::SettingsStore& store) {
  AppState state;
  state.wake_phrase = settings::wake_phrase(store);
  apply_word(store, "zanvel.face.avatar", kAvatars, state.face.avatar);
  apply_word(store, "zanvel.face.color", kColors, state.face.color);
  apply_word(store, "zanvel.face.mood", kMoods, state.face.mood);
  apply_word(store, "zanvel.glass.style", kGlassStyles, state.glass.style);
  if (const auto clarity = store.get_number("zanvel.glass.clarity"); clarity && std::isfinite(*clarity)) {
    state.glass.clarity = std::clamp(*clarity, 0.0, 1.0);
  }
  apply_word(store, "zanvel.appearance", kAppearances, state.appearance);
  if (const auto project = store.get_string("zanvel.drop.project");
      project && !util::trim_whitespace(*project).empty()) {
    state.drop_project_path = *project;
  }
  return state;
}

}  // namespace zanvel::island
