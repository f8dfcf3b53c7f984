// One handed-off coding job as the registry keeps it and subagents.json stores it. Plain values;
// each holder keeps its own copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent_bridge/types.h"

namespace zanvel::subagents {

using agent_bridge::PromptOption;
using agent_bridge::PromptQuestion;

// Working and question count as busy.
enum class JobStage { Working, Question, Result, Problem };

// "working", "question", "result", "problem".
const char* stage_word(JobStage stage);
std::optional<JobStage> stage_from_word(std::string_view word);

struct Job {
  std::string id;
  std::string title;
  std::string agent;
  JobStage stage = JobStage::Working;
  std::string summary;
  std::vector<PromptQuestion> questions;
  std::string thread_id;
  std::optional<std::string> run_id;
  std::string request_id;
  bool approval = false;
  std::string goal;
  std::string folder;
  std::string last_ask;
  std::optional<std::string> runner;
  std::optional<bool> read;
  friend bool operator==(const Job&, const Job&) = default;
};

}  // namespace zanvel::subagents
