#include "core/subagents/job_codec.h"

#include <array>
#include <functional>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/json/reader.h"

namespace zanvel::subagents::jobs {
namespace {

using Ordered = nlohmann::ordered_json;
using Error = std::unexpected<std::string>;

Ordered file_option(const PromptOption& option) {
  Ordered out = Ordered::object();
  out["label"] = option.label;
  out["description"] = option.description;
  return out;
}

Ordered file_question(const PromptQuestion& question) {
  Ordered options = Ordered::array();
  for (const auto& option : question.options) options.push_back(file_option(option));
  Ordered out = Ordered::object();
  out["id"] = question.id;
  out["header"] = question.header;
  out["question"] = question.question;
  out["options"] = std::move(options);
  out["multi_select"] = question.multi_select;
  return out;
}

Ordered optional_text(const std::optional<std::string>& text) { return text ? Ordered(*text) : Ordered(nullptr); }

Ordered job_json(const Job& job) {
  Ordered questions = Ordered::array();
  for (const auto& question : job.questions) questions.push_back(file_question(question));
  Ordered out = Ordered::object();
  out["id"] = job.id;
  out["title"] = job.title;
  out["agent"] = job.agent;
  out["stage"] = stage_word(job.stage);
  out["summary"] = job.summary;
  out["questions"] = std::move(questions);
  out["threadID"] = job.thread_id;
  out["runID"] = optional_text(job.run_id);
  out["requestID"] = job.request_id;
  out["approval"] = job.approval;
  out["goal"] = job.goal;
  out["folder"] = job.folder;
  out["lastAsk"] = job.last_ask;
  out["runner"] = optional_text(job.runner);
  out["read"] = job.read ? Ordered(*job.read) : Ordered(nullptr);
  return out;
}

// --- reading -------------------------------------------------------------------------------

std::expected<std::string, std::string> read_text(const Ordered& value, std::string_view key) {
  if (!value.is_string()) return Error(fmt::format("\"{}\" is not a string", key));
  return value.get<std::string>();
}

std::expected<bool, std::string> read_flag(const Ordered& value, std::string_view key) {
  if (!value.is_boolean()) return Error(fmt::format("\"{}\" is not a boolean", key));
  return value.get<bool>();
}

std::expected<std::optional<std::string>, std::string> read_optional_text(const Ordered& value, std::string_view key) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value, key);
  if (!text) return Error(text.error());
  return std::optional<std::string>(*text);
}

std::expected<std::optional<bool>, std::string> read_optional_flag(const Ordered& value, std::string_view key) {
  if (value.is_null()) return std::optional<bool>();
  auto flag = read_flag(value, key);
  if (!flag) return Error(flag.error());
  return std::optional<bool>(*flag);
}

std::expected<JobStage, std::string> read_stage(const Ordered& value) {
  if (value.is_string()) {
    if (auto stage = stage_from_word(value.get<std::string>())) return *stage;
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    if (auto stage = stage_from_word(value.begin().key())) return *stage;
  }
  return Error("\"stage\" is not a stage word");
}

// The members of an object by key; the strict reader has already refused repeated keys.
using Members = std::map<std::string, const Ordered*, std::less<>>;

Members members_of(const Ordered& object) {
  Members members;
  for (auto it = object.begin(); it != object.end(); ++it) members.emplace(it.key(), &it.value());
  return members;
}

const Ordered* member(const Members& members, std::string_view key) {
  auto it = members.find(key);
  return it == members.end() ? nullptr : it->second;
}

std::expected<PromptOption, std::string> read_option(const Ordered& value) {
  if (!value.is_object()) return Error("an option is not an object");
  auto members = members_of(value);
  PromptOption option;
  const Ordered* label = member(members, "label");
  if (!label) return Error("an option has no \"label\"");
  auto text = read_text(*label, "label");
  if (!text) return Error(text.error());
  option.label = *text;
  if (const Ordered* description = member(members, "description")) {
    auto read = read_text(*description, "description");
    if (!read) return Error(read.error());
    option.description = *read;
  }
  return option;
}

std::expected<PromptQuestion, std::string> read_question(const Ordered& value) {
  if (!value.is_object()) return Error("a question is not an object");
  auto members = members_of(value);
  PromptQuestion question;
  for (auto [key, target] : {std::pair{"id", &question.id}, std::pair{"header", &question.header},
                             std::pair{"question", &question.question}}) {
    const Ordered* found = member(members, key);
    if (!found) return Error(fmt::format("a question has no \"{}\"", key));
    auto text = read_text(*found, key);
    if (!text) return Error(text.error());
    *target = *text;
  }
  if (const Ordered* options = member(members, "options")) {
    if (!options->is_array()) return Error("\"options\" is not an array");
    for (const auto& element : *options) {
      auto option = read_option(element);
      if (!option) return Error(option.error());
      question.options.push_back(std::move(*option));
    }
  }
  if (const Ordered* multi = member(members, "multi_select")) {
    auto flag = read_flag(*multi, "multi_select");
    if (!flag) return Error(flag.error());
    question.multi_select = *flag;
  }
  return question;
}

std::expected<std::vector<PromptQuestion>, std::string> read_questions(const Ordered& value) {
  if (!value.is_array()) return Error("\"questions\" is not an array");
  std::vector<PromptQuestion> questions;
  for (const auto& element : value) {
    auto question = read_question(element);
    if (!question) return Error(question.error());
    questions.push_back(std::move(*question));
  }
  return questions;
}

// One field: its key, whether it must be present, and how its value lands in the job.
struct Field {
  const char* key;
  bool required;
  std::function<std::expected<void, std::string>(const Ordered&, Job&)> read;
};

template <class Member>
Field text_field(const char* key, bool required, Member member) {
  return {key, required, [key, member](const Ordered& value, Job& job) -> std::expected<void, std::string> {
            auto text = read_text(value, key);
            if (!text) return Error(text.error());
            job.*member = std::move(*text);
            return {};
          }};
}

// The fields in declaration order, which is also the order of the positional form.
const std::vector<Field>& fields() {
  static const std::vector<Field> all = {
      text_field("id", true, &Job::id),
      text_field("title", true, &Job::title),
      text_field("agent", true, &Job::agent),
      {"stage", true,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto stage = read_stage(value);
         if (!stage) return Error(stage.error());
         job.stage = *stage;
         return {};
       }},
      text_field("summary", false, &Job::summary),
      {"questions", false,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto questions = read_questions(value);
         if (!questions) return Error(questions.error());
         job.questions = std::move(*questions);
         return {};
       }},
      text_field("threadID", false, &Job::thread_id),
      {"runID", false,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto text = read_optional_text(value, "runID");
         if (!text) return Error(text.error());
         job.run_id = std::move(*text);
         return {};
       }},
      text_field("requestID", false, &Job::request_id),
      {"approval", false,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto flag = read_flag(value, "approval");
         if (!flag) return Error(flag.error());
         job.approval = *flag;
         return {};
       }},
      text_field("goal", true, &Job::goal),
      text_field("folder", true, &Job::folder),
      text_field("lastAsk", true, &Job::last_ask),
      {"runner", false,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto text = read_optional_text(value, "runner");
         if (!text) return Error(text.error());
         job.runner = std::move(*text);
         return {};
       }},
      {"read", false,
       [](const Ordered& value, Job& job) -> std::expected<void, std::string> {
         auto flag = read_optional_flag(value, "read");
         if (!flag) return Error(flag.error());
         job.read = *flag;
         return {};
       }},
  };
  return all;
}

// The positional form holds at least the fields up to "lastAsk".
constexpr std::size_t kRequiredPositions = 13;

std::expected<Job, std::string> read_job_object(const Ordered& object) {
  auto members = members_of(object);
  Job job;
  for (const auto& field : fields()) {
    const Ordered* value = member(members, field.key);
    if (!value) {
      if (field.required) return Error(fmt::format("a job has no \"{}\"", field.key));
      continue;
    }
    if (auto read = field.read(*value, job); !read) return Error(read.error());
  }
  return job;
}

std::expected<Job, std::string> read_job_array(const Ordered& array) {
  if (array.size() < kRequiredPositions || array.size() > fields().size()) {
    return Error(fmt::format("a job array holds {} values", array.size()));
  }
  Job job;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (auto read = fields()[i].read(array[i], job); !read) return Error(read.error());
  }
  return job;
}

}  // namespace

std::expected<std::string, std::string> to_json(const std::vector<Job>& jobs) {
  Ordered list = Ordered::array();
  for (const auto& job : jobs) list.push_back(job_json(job));
  try {
    return list.dump();
  } catch (const nlohmann::json::exception& error) {
    return Error(error.what());
  }
}

std::expected<std::vector<Job>, std::string> from_json(std::string_view bytes) {
  auto parsed = json::parse_ordered(bytes);
  if (!parsed) return Error(parsed.error().to_string());
  if (!parsed->is_array()) return Error("the job file does not hold an array");
  std::vector<Job> jobs;
  for (const auto& element : *parsed) {
    std::expected<Job, std::string> job = element.is_object()  ? read_job_object(element)
                                          : element.is_array() ? read_job_array(element)
                                                               : Error("a job is neither an object nor an array");
    if (!job) return Error(job.error());
    jobs.push_back(std::move(*job));
  }
  return jobs;
}

}  // namespace zanvel::subagents::jobs
