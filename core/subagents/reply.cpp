#include <nlohmann/json.hpp>

#include "core/files/unicode_text.h"
#include "core/subagents/serve.h"
#include "core/subagents/watch.h"

namespace zanvel::subagents::reply {
namespace {

using namespace std::chrono_literals;

std::string decision_of(const AnswerMap& answers) {
  auto it = answers.find("decision");
  return it != answers.end() && !it->second.selected.empty() && it->second.selected.front() == "Approve" ? "accept"
                                                                                                         : "decline";
}

// {"question id": answer, ...} compact, keys in order.
std::string answers_json(const Job& job, const JobReply& reply) {
  Json object = Json::object();
  for (const auto& question : job.questions) {
    auto it = reply.answers.find(question.id);
    if (it == reply.answers.end()) {
      object[question.id] = reply.text;
    } else if (it->second.selected.empty()) {
      object[question.id] = it->second.text;
    } else if (question.multi_select) {
      object[question.id] = it->second.selected;
    } else {
      object[question.id] = it->second.selected.front();
    }
  }
  return object.dump();
}

boost::asio::awaitable<void> send_and_drop(ZanvelAgents desk, std::vector<std::string> args) {
  co_await desk::run_thread_command(desk, 60s, std::move(args));
}

boost::asio::awaitable<void> mark_read(std::shared_ptr<Subagents> registry, ZanvelAgents desk, std::string thread_id,
                                       std::string id) {
  std::vector<std::string> command_args{"read", std::move(thread_id)};
  co_await desk::run_thread_command(desk, 15s, std::move(command_args));
  registry->lock()->marking.erase(id);
}

}  // namespace

std::optional<std::vector<std::string>> reply_args(const Job& job, const JobReply& reply) {
  if (job.stage == JobStage::Working) return std::nullopt;
  if (job.stage == JobStage::Question && !job.request_id.empty()) {
    std::vector<std::string> args{"answer", job.thread_id, "--request", job.request_id};
    if (job.approval) {
      std::string decision = decision_of(reply.answers);
      args.insert(args.end(), {"--decision", decision});
      if (decision == "decline" && !reply.text.empty()) args.insert(args.end(), {"--feedback", reply.text});
    } else {
      args.insert(args.end(), {"--answers", answers_json(job, reply)});
    }
    return args;
  }
  if (reply.text.empty() || job.thread_id.empty()) return std::nullopt;
  return std::vector<std::string>{"send", job.thread_id, reply.text};
}

bool apply_reply(Subagents& registry, const JobReply& reply) {
  std::vector<std::string> args;
  {
    auto state = registry.lock();
    Job* job = state->find(reply.id);
    if (!job) return false;
    auto command = reply_args(*job, reply);
    if (!command) return false;
    if (command->front() == "send") job->last_ask = reply.text;
    job->stage = JobStage::Working;
    job->questions.clear();
    job->summary.clear();
    args = std::move(*command);
  }
  jobs::save(registry);
  jobs::publish(registry, reply.id);
  registry::refresh(registry);
  watch::start(registry, reply.id, std::move(args));
  return true;
}

bool steer(Subagents& registry, const std::string& id, std::string_view text) {
  const std::string trimmed(files::trim_unicode(text));
  if (trimmed.empty()) return false;
  std::string thread_id;
  {
    auto state = registry.lock();
    const Job* job = state->find(id);
    if (!job || job->stage != JobStage::Working || job->thread_id.empty()) return false;
    thread_id = job->thread_id;
  }
  auto desk = desk::locate(registry);
  if (!desk) return false;
  auto task = runtime::spawn(registry.runtime().executor(),
                             send_and_drop(std::move(*desk), {"send", std::move(thread_id), trimmed}));
  registry::track_task(registry, std::move(task));
  return true;
}

void dismiss(Subagents& registry, const std::string& id) {
  std::string thread_id;
  {
    auto state = registry.lock();
    Job* job = state->find(id);
    if (!job) return;
    if (job->stage != JobStage::Result || job->runner || job->thread_id.empty()) {
      thread_id.clear();
    } else {
      job->read = true;
      state->marking.insert(id);
      thread_id = job->thread_id;
    }
  }
  if (thread_id.empty()) {
    jobs::remove(registry, id);
    return;
  }
  jobs::save(registry);
  jobs::publish(registry, id);
  registry::refresh(registry);
  auto desk = desk::locate(registry);
  if (!desk) return;
  auto task = runtime::spawn(registry.runtime().executor(),
                             mark_read(registry.shared_from_this(), std::move(*desk), std::move(thread_id), id));
  registry::track_task(registry, std::move(task));
}

boost::asio::awaitable<void> sync_reads(std::shared_ptr<Subagents> registry) {
  auto desk = desk::locate(*registry);
  if (!desk) co_return;
  struct Candidate {
    std::string id;
    std::string thread_id;
    std::optional<bool> read;
  };
  std::vector<Candidate> candidates;
  {
    auto state = registry->lock();
    for (const auto& job : state->jobs) {
      if (job.stage == JobStage::Result && !job.thread_id.empty() && !job.runner && !state->marking.contains(job.id)) {
        candidates.push_back({job.id, job.thread_id, job.read});
      }
    }
  }
  for (const auto& candidate : candidates) {
    std::vector<std::string> command_args{"show", candidate.thread_id, "--messages", "0", "--json"};
    auto output = co_await desk::run_thread_command(*desk, 15s, std::move(command_args));
    if (!output.success) continue;
    auto root = desk::parse_output(output.standard_output);
    if (!root || !root->is_object() || !root->contains("thread") || !(*root)["thread"].is_object()) continue;
    const Json& thread = (*root)["thread"];
    auto unread = thread.find("unread");
    if (unread == thread.end() || !unread->is_boolean()) continue;
    const bool is_unread = unread->get<bool>();
    const bool archived = thread.contains("archived") && thread["archived"] == true;
    bool removed = false;
    bool changed = false;
    {
      auto state = registry->lock();
      Job* job = state->find(candidate.id);
      if (!job || job->stage != JobStage::Result || job->read != candidate.read || state->marking.contains(candidate.id)) {
        continue;
      }
      if (job->read == true && archived) {
        removed = true;
      } else if (is_unread == (job->read == true)) {
        job->read = !is_unread;
        changed = true;
      }
    }
    if (removed) {
      jobs::remove(*registry, candidate.id);
    } else if (changed) {
      jobs::save(*registry);
      jobs::publish(*registry, candidate.id);
      registry::refresh(*registry);
    }
  }
}

}  // namespace zanvel::subagents::reply
