// Removes the scaffolding blocks that coding agents mix into their text (mode banners, system
// reminders, recalled memories, environment descriptions, the restored-context marker) before
// the text is shown, stored or condensed. Patterns are compiled once; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::subagents::redact {

// `text` without those blocks, runs of three or more line feeds closed up to two, trimmed.
std::string scrub(std::string_view text);

}  // namespace zanvel::subagents::redact
