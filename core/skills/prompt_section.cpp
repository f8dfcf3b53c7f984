#include "core/skills/prompt_section.h"

#include "core/skills/catalogue.h"

namespace zanvel::skills {

std::optional<std::string> guide_line(std::string_view id, RestrictedSkills restricted) {
  const CatalogueEntry* entry = find_entry(id);
  if (entry == nullptr || !entry->guide) return std::nullopt;
  if (entry->restricted && restricted == RestrictedSkills::Exclude) return std::nullopt;
  return "- " + std::string(entry->label) + ": " + std::string(*entry->guide);
}

std::string prompt_section(std::span<const std::string> ids, RestrictedSkills restricted) {
  std::string section;
  for (const auto& id : ids) {
    const auto line = guide_line(id, restricted);
    if (!line) continue;
    section.append(section.empty() ? "Enabled skills:" : "").append("\n").append(*line);
  }
  return section;
}

}  // namespace zanvel::skills
