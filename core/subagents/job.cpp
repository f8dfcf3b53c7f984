#include "core/subagents/job.h"

#include <array>

namespace zanvel::subagents {
namespace {

constexpr std::array<const char*, 4> kStageWords = {"working", "question", "result", "problem"};

}  // namespace

const char* stage_word(JobStage stage) { return kStageWords[static_cast<std::size_t>(stage)]; }

std::optional<JobStage> stage_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kStageWords.size(); ++i) {
    if (word == kStageWords[i]) return static_cast<JobStage>(i);
  }
  return std::nullopt;
}

}  // namespace zanvel::subagents
