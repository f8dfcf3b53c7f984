#include "core/subagents/serve.h"

#include <fmt/format.h>

#include "core/files/unicode_text.h"

namespace zanvel::subagents::serve {
namespace {

std::string text_of(const Json& request, const char* key) {
  if (!request.is_object()) return {};
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json error(std::string sentence) { return Json{{"error", std::move(sentence)}}; }

Json task_entry(const Job& job) {
  Json entry{{"id", job.id},         {"title", job.title},         {"agent", job.agent},
             {"folder", job.folder}, {"stage", stage_word(job.stage)}, {"asked", job.last_ask},
             {"summary", job.summary}};
  if (job.stage == JobStage::Question) {
    Json questions = Json::array();
    for (const auto& question : job.questions) {
      Json labels = Json::array();
      for (const auto& option : question.options) labels.push_back(option.label);
      questions.push_back(Json{{"id", question.id},
                               {"question", question.question},
                               {"options", std::move(labels)},
                               {"multiSelect", question.multi_select}});
    }
    entry["questions"] = std::move(questions);
  }
  return entry;
}

Json task_list(Subagents& registry) {
  Json tasks = Json::array();
  for (const auto& job : jobs::snapshot(registry)) tasks.push_back(task_entry(job));
  return Json{{"tasks", std::move(tasks)}};
}

std::size_t message_count(const Json& request) {
  if (request.is_object()) {
    auto limit = request.find("limit");
    if (limit != request.end() && limit->is_number_integer()) {
      if (limit->is_number_unsigned()) return std::clamp<std::uint64_t>(limit->get<std::uint64_t>(), 2, 20);
      auto value = limit->get<std::int64_t>();
      if (value >= 0) return std::clamp<std::int64_t>(value, 2, 20);
    }
  }
  return 6;
}

boost::asio::awaitable<Json> read_job(Subagents& registry, const Job& job, const Json& request) {
  const Json unreadable = error("Couldn't read this hand-off's thread.");
  if (job.runner || job.thread_id.empty()) co_return unreadable;
  auto desk = desk::locate(registry);
  if (!desk) co_return unreadable;
  auto messages = co_await desk::read_messages(*desk, job.thread_id, message_count(request));
  if (!messages) co_return unreadable;
  co_return Json{{"id", job.id}, {"messages", std::move(*messages)}};
}

Json reply_to(Subagents& registry, const Job& job, const Json& request) {
  const std::string text(files::trim_unicode(text_of(request, "text")));
  if (text.empty()) return error("Nothing to send.");
  if (job.stage == JobStage::Question) return error("It is waiting on a question: answer it first.");
  if (job.stage == JobStage::Working) {
    if (!reply::steer(registry, job.id, text)) {
      return error("Couldn't send this follow-up: the working hand-off has no thread in Zanvel Agents Chat yet.");
    }
  } else if (!reply::apply_reply(registry, {job.id, text, {}})) {
    return error("Couldn't send this follow-up: the hand-off has no thread.");
  }
  return Json{{"sent", true}};
}

Json answer_job(Subagents& registry, const Job& job, const Json& request) {
  if (job.stage != JobStage::Question) return error("This hand-off has no open question.");
  auto answers = collect_answers(job.questions, request);
  if (answers.empty()) return error("No answer given.");
  if (!reply::apply_reply(registry, {job.id, "", std::move(answers)})) {
    return error("Couldn't send this answer: the question has no open request.");
  }
  return Json{{"answered", true}};
}

}  // namespace

AnswerMap collect_answers(const std::vector<PromptQuestion>& questions, const Json& request) {
  AnswerMap answers;
  if (!request.is_object() || !request.contains("answers") || !request["answers"].is_array()) return answers;
  for (const auto& element : request["answers"]) {
    if (!element.is_object()) continue;
    std::string key = text_of(element, "question_id");
    if (key.empty()) {
      if (questions.empty() || questions.front().id.empty()) continue;
      key = questions.front().id;
    }
    GivenAnswer given;
    if (auto selected = element.find("selected"); selected != element.end() && selected->is_array()) {
      for (const auto& label : *selected) {
        if (label.is_string()) given.selected.push_back(label.get<std::string>());
      }
    }
    given.text = text_of(element, "text");
    answers[key] = std::move(given);
  }
  return answers;
}

boost::asio::awaitable<Json> run(std::shared_ptr<Subagents> registry, Json request) {
  const std::string id = text_of(request, "id");
  const std::string op = text_of(request, "op");
  std::optional<Job> job;
  {
    auto state = registry->lock();
    if (const Job* found = state->find(id)) job = *found;
  }
  if (op == "tasks") co_return task_list(*registry);
  if (!job) co_return error(fmt::format("No hand-off with id {}.", id));
  if (op == "read") co_return co_await read_job(*registry, *job, request);
  if (op == "reply") co_return reply_to(*registry, *job, request);
  if (op == "answer") co_return answer_job(*registry, *job, request);
  co_return error(fmt::format("Zanvel has no op called {}.", op));
}

}  // namespace zanvel::subagents::serve
