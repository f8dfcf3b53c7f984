#include "core/subagents/watch.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/timer.h"
#include "core/subagents/finish.h"

namespace zanvel::subagents::watch {
namespace {

namespace asio = boost::asio;

desk::ThreadReading failed_reading(std::string error) {
  desk::ThreadReading reading;
  reading.state = "failed";
  reading.error = std::move(error);
  return reading;
}

runtime::TaskHandle<void> spawn_task(Subagents& registry, asio::awaitable<void> work) {
  return runtime::spawn(registry.runtime().executor(), std::move(work));
}

asio::awaitable<void> finish_failed(std::shared_ptr<Subagents> registry, std::string id, std::string error) {
  co_await finish::finish(registry, id, failed_reading(std::move(error)));
}

asio::awaitable<void> open_and_watch(std::shared_ptr<Subagents> registry, std::string id, ZanvelAgents desk,
                                     std::vector<std::string> args) {
  auto open = co_await desk::open_thread(desk, std::move(args));
  if (jobs::set_thread(*registry, id, open)) {
    co_await watch_loop(registry, id, std::move(desk));
  } else {
    co_await finish::finish(registry, id, failed_reading(open.error));
  }
}

asio::awaitable<void> run_extension_turn(std::shared_ptr<Subagents> registry, std::string id,
                                         std::shared_ptr<TurnRunner> runner, std::string runner_name,
                                         std::vector<std::string> args, std::string folder) {
  Json reply;
  if (!runner) {
    reply = Json{{"error", "No plugin turn runner is configured for this hand-off."}};
  } else {
    auto turn = [runner, runner_name, args, folder] { return runner->run(runner_name, args, folder); };
    try {
      reply = co_await registry->runtime().spawn_blocking(std::move(turn));
    } catch (const std::exception& error) {
      reply = Json{{"error", error.what()}};
    }
  }
  co_await finish::finish(registry, id, reading_of_turn(reply));
}

// Yields once when the interval is zero, so that a zero-interval loop still lets others run.
asio::awaitable<void> pause(std::chrono::nanoseconds interval) {
  if (interval > std::chrono::nanoseconds::zero()) {
    co_await runtime::sleep_for(interval);
  } else {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
}

// What one cycle decided.
struct Action {
  std::optional<desk::ThreadReading> finish_with;
  std::optional<std::string> progress;
  bool changed = false;
  bool end = false;
};

struct Watched {
  JobStage stage = JobStage::Working;
  std::string request;
  std::chrono::nanoseconds interval{};
  std::chrono::nanoseconds done_delay{};
  std::optional<runtime::Clock::time_point> settled_since;
};

void decide_question(Job& job, desk::ThreadRead& read, Watched& watched, Action& action) {
  if (read.app_closed || read.latest_run_id.empty()) return;
  if (read.reading && read.reading->request_id == watched.request) return;
  if (!read.reading) {
    job.stage = JobStage::Working;
    job.questions.clear();
    watched.stage = JobStage::Working;
    action.changed = true;
    return;
  }
  action.finish_with = std::move(read.reading);
}

void decide_working(Job& job, desk::ThreadRead& read, Watched& watched, Action& action) {
  if (read.app_closed) {
    action.finish_with = std::move(read.reading);
    return;
  }
  if (job.run_id) {
    if (*job.run_id != read.latest_run_id) return;
    job.run_id.reset();
  }
  if (!read.progress.empty()) action.progress = read.progress;
  if (!read.reading) {
    watched.settled_since.reset();
    return;
  }
  if (!read.reading->request_id.empty() && read.reading->request_id == watched.request) {
    watched.settled_since.reset();
    return;
  }
  if (read.reading->state == "waiting" || watched.done_delay == std::chrono::nanoseconds::zero()) {
    action.finish_with = std::move(read.reading);
    return;
  }
  const auto now = runtime::Clock::now();
  if (!watched.settled_since) {
    watched.settled_since = now;
    return;
  }
  if (now - *watched.settled_since >= watched.done_delay) action.finish_with = std::move(read.reading);
}

bool still_watched(const Job* job, const Watched& watched) {
  return job && job->stage == watched.stage && job->request_id == watched.request;
}

}  // namespace

desk::ThreadReading reading_of_turn(const Json& reply) {
  if (!reply.is_object() || !reply.contains("turn")) {
    auto error = reply.is_object() ? reply.find("error") : reply.end();
    bool has_text = reply.is_object() && error != reply.end() && error->is_string();
    return failed_reading(has_text ? error->get<std::string>() : "The extension running this hand-off gave no answer.");
  }
  const Json& turn = reply["turn"];
  if (!turn.is_object()) return failed_reading("");
  auto text = [&](const char* key) {
    auto it = turn.find(key);
    return it != turn.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  desk::ThreadReading reading;
  reading.thread_id = text("threadId");
  auto status = turn.find("status");
  reading.state = status != turn.end() && status->is_string() ? status->get<std::string>() : "failed";
  reading.text = text("reply");
  reading.error = text("error");
  if (auto pending = turn.find("pendingRequests");
      pending != turn.end() && pending->is_array() && !pending->empty()) {
    desk::read_pending_request(pending->front(), reading);
  }
  return reading;
}

void start(Subagents& registry, const std::string& id, std::vector<std::string> args) {
  std::optional<std::string> runner;
  std::string folder;
  std::shared_ptr<TurnRunner> turn_runner;
  {
    auto state = registry.lock();
    const Job* job = state->find(id);
    if (!job) return;
    runner = job->runner;
    folder = job->folder;
    turn_runner = state->turn_runner;
  }
  auto shared = registry.shared_from_this();
  runtime::TaskHandle<void> task;
  if (runner) {
    task = spawn_task(registry, run_extension_turn(shared, id, turn_runner, *runner, std::move(args), folder));
  } else if (auto desk = desk::locate(registry)) {
    task = spawn_task(registry, open_and_watch(shared, id, std::move(*desk), std::move(args)));
  } else {
    task = spawn_task(registry, finish_failed(shared, id, std::string(desk::kNotInstalled)));
  }
  registry::track_task(registry, std::move(task));
}

void spawn_watcher(Subagents& registry, const std::string& id, const ZanvelAgents& desk) {
  registry::track_task(registry, spawn_task(registry, watch_loop(registry.shared_from_this(), id, desk)));
}

void respawn_watcher(Subagents& registry, const std::string& id, const ZanvelAgents& desk) {
  spawn_task(registry, watch_loop(registry.shared_from_this(), id, desk));
}

asio::awaitable<void> wait_all(Subagents& registry) {
  for (;;) {
    std::optional<runtime::TaskHandle<void>> next;
    {
      auto state = registry.lock();
      if (state->work.empty()) co_return;
      next = std::move(state->work.front());
      state->work.erase(state->work.begin());
    }
    co_await next->join();
  }
}

asio::awaitable<void> watch_loop(std::shared_ptr<Subagents> registry, std::string id, ZanvelAgents desk) {
  Watched watched;
  {
    auto state = registry->lock();
    const Job* job = state->find(id);
    bool follows = job && (job->stage == JobStage::Working ||
                           (job->stage == JobStage::Question && !job->runner && !job->request_id.empty()));
    if (!follows) co_return;
    watched.stage = job->stage;
    watched.request = job->request_id;
    watched.interval = state->check_interval;
    watched.done_delay = state->done_delay;
  }
  for (;;) {
    std::string thread_id;
    {
      auto state = registry->lock();
      const Job* job = state->find(id);
      if (!still_watched(job, watched) || job->thread_id.empty()) co_return;
      thread_id = job->thread_id;
    }
    auto read = co_await desk::read_thread(desk, thread_id);
    Action action;
    {
      auto state = registry->lock();
      Job* job = state->find(id);
      if (!still_watched(job, watched)) co_return;
      if (watched.stage == JobStage::Question) {
        decide_question(*job, read, watched, action);
      } else {
        decide_working(*job, read, watched, action);
      }
    }
    if (action.changed) {
      jobs::save(*registry);
      jobs::publish(*registry, id);
      registry::refresh(*registry);
    }
    if (action.progress) update_progress(*registry, id, *action.progress);
    if (action.finish_with) {
      co_await finish::finish(registry, id, std::move(*action.finish_with));
      bool asking = false;
      {
        auto state = registry->lock();
        const Job* job = state->find(id);
        asking = job && job->stage == JobStage::Question;
      }
      if (asking) respawn_watcher(*registry, id, desk);
      co_return;
    }
    co_await pause(watched.interval);
  }
}

}  // namespace zanvel::subagents::watch
