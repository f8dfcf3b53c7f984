#include <fmt/format.h>

#include "core/tools/placeholders.h"
#include "core/tools/prompt_texts.h"
#include "core/tools/system_prompt.h"

namespace zanvel::tools::declarations {

std::string draw_program_prompt(std::int32_t width, std::int32_t height) {
  const std::string width_text = fmt::format("{}", width);
  const std::string height_text = fmt::format("{}", height);
  const Placeholder size[] = {{"{width}", width_text}, {"{height}", height_text}};
  std::string prompt;
  for (const std::string_view line : prompt_texts::kDrawTemplate) {
    if (!prompt.empty()) prompt.push_back('\n');
    prompt.append(fill_placeholders(line, size));
  }
  return prompt;
}

}  // namespace zanvel::tools::declarations
