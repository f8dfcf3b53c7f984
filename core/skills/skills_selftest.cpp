#include "core/skills/skills_selftest.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/skills/catalogue.h"
#include "core/skills/prompt_section.h"
#include "core/skills/skills_store.h"
#include "core/tools/system_prompt.h"
#include "core/util/read_file.h"

namespace zanvel::skills {
namespace {

using Ids = std::vector<std::string>;

bool check(bool passed, const char* what) {
  if (!passed) std::fprintf(stderr, "skills selftest: %s\n", what);
  return passed;
}

bool catalogue_split_is_exact() {
  const std::set<std::string> expected = {
      "airtable",       "apple-notes", "apple-reminders", "claude-design",     "excalidraw",
      "findmy",         "google-workspace", "imessage",   "linear",            "notion",
      "ocr-and-documents", "polymarket", "powerpoint",    "youtube-content"};
  return check(connections::catalogue() == expected, "connection ids differ from the 14 expected");
}

bool enabling_keeps_only_skills(const std::filesystem::path& home, Ids& enabled) {
  SkillsStore store = SkillsStore::open(home);
  const Ids fixture = {"obsidian", "linear", "spotify", "google-workspace", "obsidian", "imessage"};
  if (!check(store.save(fixture).has_value(), "saving the enabled skills failed")) return false;
  const Ids expected = {"obsidian", "spotify"};
  const auto text = util::read_whole_file(home / "skills.json");
  if (!check(text.has_value(), "skills.json could not be read back")) return false;
  const auto on_disk = parse_id_list(*text);
  if (!check(on_disk.has_value() && *on_disk == expected, "skills.json holds other ids")) {
    return false;
  }
  if (!check(store.ids() == expected, "the in-memory list differs from skills.json")) return false;
  store.reload();
  if (!check(store.ids() == expected, "the reloaded list differs from skills.json")) return false;
  enabled = store.ids();
  return true;
}

std::string prompt_with(const std::vector<std::string>& extra_sections, bool text_chat) {
  return tools::declarations::build_system_prompt({.language = "en",
                                                   .now = "2026-12-07",
                                                   .displays = "1 display",
                                                   .extra_sections = extra_sections,
                                                   .platform = tools::declarations::HostPlatform::Linux,
                                                   .text_chat = text_chat});
}

bool only_the_chat_prompt_names_the_skills(const Ids& enabled) {
  const std::string chat_section = prompt_section(enabled, RestrictedSkills::Include);
  const std::string voice_section = prompt_section(enabled, RestrictedSkills::Exclude);
  const auto voice = voice_section.empty() ? std::nullopt : std::optional(voice_section);
  const std::string chat_prompt = prompt_with({chat_section}, true);
  const std::string spoken_prompt = prompt_with(section_list(voice), false);
  const std::string_view marker = "locate Obsidian vaults";
  return check(chat_prompt.find(marker) != std::string::npos, "the chat prompt lacks the skills") &&
         check(spoken_prompt.find(marker) == std::string::npos,
               "the spoken prompt names a chat-only skill");
}

bool no_connections_file(const std::filesystem::path& home) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(home / "connections.json", error);
  return check(!std::filesystem::exists(status), "enabling skills wrote connections.json");
}

}  // namespace

std::vector<std::string> section_list(std::optional<std::string> section) {
  if (!section) return {};
  return {std::move(*section)};
}

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext context) {
  const std::filesystem::path home = std::move(context.home);
  Ids enabled;
  co_return catalogue_split_is_exact() && enabling_keeps_only_skills(home, enabled) &&
      only_the_chat_prompt_names_the_skills(enabled) && no_connections_file(home);
}

}  // namespace zanvel::skills
