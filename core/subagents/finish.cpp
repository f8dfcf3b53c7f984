#include "core/subagents/finish.h"

#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"

namespace zanvel::subagents::finish {
namespace {

constexpr std::size_t kProblemChars = 360;
constexpr std::size_t kGoalChars = 1500;
constexpr std::size_t kAskChars = 1200;
constexpr std::size_t kAgentTextChars = 6000;

struct Outcome {
  JobStage stage;
  std::string text;
};

Outcome outcome_of(const desk::ThreadReading& reading) {
  if (!reading.questions.empty()) {
    std::vector<std::string> asked;
    for (const auto& question : reading.questions) asked.push_back(question.question);
    return {JobStage::Question, fmt::format("{}", fmt::join(asked, "\n"))};
  }
  if (reading.state != "completed") {
    return {JobStage::Problem,
            reading.error.empty() ? fmt::format("The agent stopped ({}).", reading.state) : reading.error};
  }
  return {JobStage::Result, reading.text};
}

std::string summary_of(const Outcome& outcome, const std::string& title) {
  switch (outcome.stage) {
    case JobStage::Problem:
      return files::redact_secrets(files::first_chars(outcome.text, kProblemChars));
    case JobStage::Result:
      return files::redact_secrets(condense_output(outcome.text, title));
    default:
      return {};
  }
}

void save_publish_refresh(Subagents& registry, const std::string& id) {
  jobs::save(registry);
  jobs::publish(registry, id);
  registry::refresh(registry);
}

}  // namespace

std::string summary_prompt(std::string_view stage, std::string_view goal, std::string_view last_ask,
                           std::string_view notes, std::string_view text) {
  return fmt::format(
      "Kind: {}\nThe job the user handed off: {}\nThe latest instruction to the agent: {}\nProject notes:\n{}\n\n"
      "What the agent sent:\n{}",
      stage, goal, last_ask, notes, text);
}

boost::asio::awaitable<void> finish(std::shared_ptr<Subagents> registry, std::string id, desk::ThreadReading reading) {
  Job job;
  std::shared_ptr<Observer> observer;
  Outcome outcome = outcome_of(reading);
  std::string summary;
  {
    auto state = registry->lock();
    Job* found = state->find(id);
    if (!found) co_return;
    if (!reading.thread_id.empty()) found->thread_id = reading.thread_id;
    found->run_id.reset();
    found->request_id = reading.request_id;
    found->approval = reading.approval;
    log::write_line(fmt::format("subagents: {} -> {}", found->title, stage_word(outcome.stage)));
    summary = summary_of(outcome, found->title);
    found->stage = outcome.stage;
    found->questions = std::move(reading.questions);
    found->summary = summary;
    found->read.reset();
    job = *found;
    observer = state->observer;
  }
  save_publish_refresh(*registry, id);
  if (outcome.stage == JobStage::Problem && observer) {
    observer->notice(fmt::format("The hand-off \"{}\" failed: {}", job.title, summary));
  }
  if (outcome.stage == JobStage::Question) co_return;
  std::shared_ptr<Summarizer> summarizer = registry->lock()->summarizer;
  if (!summarizer) co_return;
  std::string prompt = summary_prompt(stage_word(outcome.stage), files::first_chars(job.goal, kGoalChars),
                                      files::first_chars(job.last_ask, kAskChars), project_notes(job.folder, job.goal),
                                      files::first_chars(outcome.text, kAgentTextChars));
  auto better = co_await summarizer->summarize(std::move(prompt));
  if (!better) co_return;
  {
    auto state = registry->lock();
    Job* found = state->find(id);
    if (!found || found->stage != outcome.stage || found->summary != summary) co_return;
    found->summary = files::redact_secrets(*better);
  }
  save_publish_refresh(*registry, id);
}

}  // namespace zanvel::subagents::finish
