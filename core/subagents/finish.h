// Applying a settled thread to its job: the next stage, the summary, the save and the island
// head, the failure notice, and the optional better summary. Runs in a watcher's task; the
// registry's lock is held only for the job's changes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/subagents/condense_output.h"
#include "core/subagents/desk.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents::finish {

boost::asio::awaitable<void> finish(std::shared_ptr<Subagents> registry, std::string id, desk::ThreadReading reading);

// AGENTS.md and the project's best-matching Markdown files for the summarizer.
std::string project_notes(const std::filesystem::path& folder, std::string_view goal);

// The summarizer's prompt.
std::string summary_prompt(std::string_view stage, std::string_view goal, std::string_view last_ask,
                           std::string_view notes, std::string_view text);

}  // namespace zanvel::subagents::finish
