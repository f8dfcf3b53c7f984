// The island's view state: the one `AppState` record that the core sends whole as "app-state",
// its enumerations and nested records, its compact JSON form, and the start record built from the
// face and appearance settings. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/records.h"
#include "core/records/island.h"
#include "core/settings/settings_store.h"

namespace zanvel::island {

enum class AgentPhase : std::uint8_t { Idle, Connecting, Listening, Thinking, Speaking, Acting, Error };
enum class PromptKind : std::uint8_t { AgentQuestion, AgentFinished, ZanvelQuestion };
enum class EyeAvatar : std::uint8_t { Classic, Glow, Sparkle, Pixel, Beads };
enum class EyeColor : std::uint8_t { White, Mint, Sky, Lavender, Pink, Amber };
enum class FaceMood : std::uint8_t { Happy, Playful, Calm, Sassy };
enum class GlassStyle : std::uint8_t { Tinted, Clear, Solid };
enum class Appearance : std::uint8_t { Dark, Light };

using DropChatKind = records::ChatKind;

struct PromptOption {
  std::string label = {};
  std::string description = {};
};

struct PromptQuestion {
  std::string id = {};
  std::string header = {};
  std::string question = {};
  std::vector<PromptOption> options = {};
  bool multi_select = false;
};

struct IslandPromptItem {
  std::string id = {};
  PromptKind kind = PromptKind::AgentQuestion;
  std::string agent = {};
  std::string session_id = {};
  std::string session_title = {};
  std::string cwd = {};
  std::string surface = {};
  std::string preview = {};
  std::string summary = {};
  std::vector<PromptQuestion> questions = {};
  std::string created_at = {};
};

struct IslandRunningAgent {
  std::string id = {};
  std::string name = {};
  std::string agent = {};
  std::string step = {};
  std::string latest_output = {};
  bool can_steer = false;
  std::uint32_t step_index = 0;
  std::uint32_t total_steps = 0;
  std::optional<double> progress = {};
  std::string started_at = {};  // milliseconds since the Unix epoch, as decimal text
};

struct IslandProject {
  std::string title = {};
  std::string path = {};
  std::optional<std::string> icon_path = {};
  std::optional<std::string> emoji = {};
  std::optional<std::string> letters = {};
  std::optional<std::string> color = {};
};

struct IslandFace {
  EyeAvatar avatar = EyeAvatar::Classic;
  EyeColor color = EyeColor::White;
  FaceMood mood = FaceMood::Happy;
};

inline constexpr double kDefaultClarity = 0.55;

struct IslandGlass {
  GlassStyle style = GlassStyle::Tinted;
  double clarity = kDefaultClarity;  // within 0 to 1
};

struct AppState {
  AgentPhase phase = AgentPhase::Idle;
  double mic_level = 0;
  double out_level = 0;
  std::string caption;
  std::string action_text;
  std::string error_text;
  bool mic_closed = false;
  std::string wake_phrase = "Hey Zanvel";
  std::string nudge;
  std::vector<IslandPromptItem> prompts;
  std::vector<IslandPromptItem> local_agent_prompts;
  std::vector<IslandRunningAgent> running_agents;
  bool full_screen_video = false;
  std::vector<chat::ChatLine> chat;
  std::optional<DropChatKind> drop_chat_kind;
  std::vector<IslandProject> projects;
  std::optional<std::string> drop_project_path;
  bool project_picker_open = false;
  bool chat_replying = false;
  bool chat_streaming = false;
  std::string chat_action;
  bool can_leave_prompt_unread = false;
  IslandFace face;
  IslandGlass glass;
  Appearance appearance = Appearance::Dark;

  // A deep copy: nothing of it is shared with the original.
  AppState clone() const { return *this; }
};

// The record with its keys in the fixed order; a number that is not finite is null.
nlohmann::ordered_json to_json(const AppState& state);
nlohmann::ordered_json to_json(const IslandPromptItem& item);
nlohmann::ordered_json to_json(const IslandRunningAgent& agent);

// The start record with the face, glass, appearance, wake phrase and drop project settings.
AppState load_face_preferences(const settings::SettingsStore& store);

// The avatar that `text` names exactly, or none.
std::optional<EyeAvatar> parse_eye_avatar(std::string_view text);

std::string_view phase_name(AgentPhase phase);

}  // namespace zanvel::island
