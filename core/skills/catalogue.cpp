#include "core/skills/catalogue.h"

#include <array>

namespace zanvel::skills {
namespace {

constexpr std::string_view kGhHint = "Install GitHub CLI (gh) and run gh auth login.";

constexpr CatalogueEntry connection(std::string_view id, std::string_view label) {
  return {id, label, std::nullopt, std::nullopt, std::nullopt, true};
}

constexpr CatalogueEntry skill(std::string_view id, std::string_view label, std::string_view guide,
                               std::optional<std::string_view> program,
                               std::optional<std::string_view> setup_hint) {
  return {id, label, guide, program, setup_hint, true};
}

// Spotify is driven through its MPRIS interface with playerctl, and places open in the web
// maps: the desktop scripting and map links of other systems do not exist here.
constexpr std::array<CatalogueEntry, 25> kCatalogue{{
    connection("google-workspace", "Google Workspace"),
    connection("apple-notes", "Apple Notes"),
    connection("apple-reminders", "Apple Reminders"),
    connection("notion", "Notion"),
    skill("obsidian", "Obsidian",
          "Use run_shell to locate Obsidian vaults and read, search, or edit Markdown files "
          "directly, or open_url with obsidian:// links.",
          std::nullopt, "Install Obsidian and open a vault."),
    connection("airtable", "Airtable"),
    connection("ocr-and-documents", "OCR & Documents"),
    connection("powerpoint", "PowerPoint"),
    skill("claude-code", "Claude Code",
          "Use run_shell with the claude CLI (e.g. claude -p) for coding tasks, or agent_* tools "
          "when a live session is connected.",
          "claude", "Install the claude CLI and sign in."),
    skill("codex", "Codex",
          "Use run_shell with the codex CLI (e.g. codex exec) to delegate coding tasks.", "codex",
          "Install the codex CLI and sign in."),
    connection("linear", "Linear"),
    skill("github-pr-workflow", "GitHub PR Workflow",
          "Use run_shell with git and gh pr (create, status, checks, merge, view) for branches, "
          "commits, pull requests, and CI.",
          "gh", kGhHint),
    skill("github-code-review", "GitHub Code Review",
          "Use run_shell with gh pr diff, gh pr view, gh pr review, and git diff to inspect diffs "
          "and post PR reviews (confirm before submitting public comments).",
          "gh", kGhHint),
    skill("github-issues", "GitHub Issues",
          "Use run_shell with gh issue (list, view, create, edit, comment) to triage and manage "
          "GitHub issues.",
          "gh", kGhHint),
    skill("github-repo-management", "GitHub Repos",
          "Use run_shell with gh repo, gh release, and git to clone, fork, inspect remotes, and "
          "manage repositories.",
          "gh", kGhHint),
    skill("github-auth", "GitHub Auth",
          "Use run_shell with gh auth status, gh auth switch, and ssh -T git@github.com to check "
          "or troubleshoot GitHub authentication.",
          "gh", kGhHint),
    connection("claude-design", "Claude Design"),
    connection("excalidraw", "Excalidraw"),
    skill("blender", "Blender",
          "Use run_shell with blender --background --python to generate or edit 3D scenes, "
          "meshes, and renders.",
          "blender", "Install Blender and ensure the blender binary is available."),
    connection("imessage", "iMessage"),
    connection("findmy", "Find My"),
    skill("maps", "Maps",
          "Use open_url with https://www.google.com/maps/search/?api=1&query=... or "
          "https://www.google.com/maps/dir/?api=1&origin=...&destination=... to look up places "
          "and directions in Google Maps.",
          std::nullopt, std::nullopt),
    skill("spotify", "Spotify",
          "Use run_shell with playerctl --player=spotify (metadata, play-pause, next, previous, "
          "open) to inspect the current track, play/pause, skip tracks, or play a Spotify URI.",
          "playerctl", "Install Spotify and playerctl."),
    connection("youtube-content", "YouTube"),
    connection("polymarket", "Polymarket"),
}};

}  // namespace

std::span<const CatalogueEntry> catalogue_entries() { return kCatalogue; }

const CatalogueEntry* find_entry(std::string_view id) {
  for (const auto& entry : kCatalogue) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

bool is_skill_id(std::string_view id) {
  const CatalogueEntry* entry = find_entry(id);
  return entry != nullptr && entry->guide.has_value();
}

}  // namespace zanvel::skills

namespace zanvel::connections {

std::set<std::string> catalogue() {
  std::set<std::string> ids;
  for (const auto& entry : skills::catalogue_entries()) {
    if (!entry.guide) ids.emplace(entry.id);
  }
  return ids;
}

}  // namespace zanvel::connections
