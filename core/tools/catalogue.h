// The one catalogue of tool declarations offered to the voice agent's live session and to the
// chat, built afresh on every call from the options. Reads only its arguments and constant
// tables; safe to call from any thread, also several at once.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/tools/declaration.h"

namespace zanvel::tools::declarations {

// Whether an X display serves the desktop ports.
enum class DesktopReach { Display, NoDisplay };

// What the catalogue holds; the spans are borrowed for the length of the call.
struct DeclarationOptions {
  // Declarations that enabled extensions contribute, appended as they are.
  std::span<const nlohmann::json> extension_declarations = {};
  // Tools that get "NON_BLOCKING" in the voice list (exact, case-sensitive names).
  std::span<const std::string> non_blocking_names = {};
  HostPlatform platform = HostPlatform::Linux;
  // True for the voice agent's live session, false for the chat.
  bool voice = false;
  // Offer the agent-session tools.
  bool agent_sessions = false;
  // Offer the coding project, hand-off and thread tools.
  bool coding_agents = false;
  // Without a display the screen, window, app, tab, pointer, keyboard and field tools are left
  // out: nothing could carry them out.
  DesktopReach desktop = DesktopReach::Display;
};

std::vector<ToolDeclaration> build_tool_declarations(const DeclarationOptions& options);

}  // namespace zanvel::tools::declarations
