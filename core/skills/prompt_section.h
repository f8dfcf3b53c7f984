// The "Enabled skills" section of a system prompt: one line per enabled skill that has a guide.
// Pure functions of their inputs and the constant catalogue; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zanvel::skills {

// Whether rows marked restricted (offered to the text chat only) may give a line.
enum class RestrictedSkills { Exclude, Include };

// "- {label}: {guide}", or none for an unknown id, a connection, or an excluded restricted row.
std::optional<std::string> guide_line(std::string_view id, RestrictedSkills restricted);

// "Enabled skills:" and the lines in the given order (repeats kept), joined by line feeds with
// none at the end; the empty text when no line results.
std::string prompt_section(std::span<const std::string> ids, RestrictedSkills restricted);

}  // namespace zanvel::skills
