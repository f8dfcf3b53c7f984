#include "app/island/bridge_prompts.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/island/live_state.h"
#include "app/shell/shell.h"
#include "core/agent_bridge/prompts.h"
#include "core/runtime/task.h"

namespace zanvel::island {
namespace {

using Items = std::vector<agent_bridge::IslandPromptItem>;

PromptKind view_kind(agent_bridge::PromptKind kind) {
  switch (kind) {
    case agent_bridge::PromptKind::AgentQuestion:
      return PromptKind::AgentQuestion;
    case agent_bridge::PromptKind::AgentFinished:
      return PromptKind::AgentFinished;
    case agent_bridge::PromptKind::ZanvelQuestion:
      return PromptKind::ZanvelQuestion;
  }
  return PromptKind::AgentQuestion;
}

std::string utc_text(std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at - seconds).count();
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, millis);
}

boost::asio::awaitable<void> follow_prompts(runtime::WatchReceiver<Items> feed, std::shared_ptr<LiveAppState> live) {
  for (;;) {
    std::vector<IslandPromptItem> views;
    for (const agent_bridge::IslandPromptItem& item : feed.borrow_and_update()) {
      views.push_back(prompt_view(item));
    }
    live->update([&](AppState& state) { state.prompts = std::move(views); });
    auto changed = co_await feed.changed();
    if (!changed) {
      co_return;
    }
  }
}

// Keeps the follower for the life of the shell's states.
struct PromptFollower {
  runtime::AbortOnDrop<void> task;
};

}  // namespace

void BridgePromptSink::submit(PromptSubmission submission) {
  agent_bridge::prompts::deliver(bridge_, {std::move(submission.item_id), submission.mode,
                                           std::move(submission.answers), std::move(submission.text)});
}

void BridgePromptSink::prompt_event(std::string_view event, std::string id) {
  if (event == "drop-prompt-dismiss") {
    agent_bridge::prompts::dismiss(bridge_, id);
  }
}

IslandPromptItem prompt_view(const agent_bridge::IslandPromptItem& item) {
  IslandPromptItem view;
  view.id = item.id;
  view.kind = view_kind(item.kind);
  view.agent = item.agent;
  view.session_id = item.session_id;
  view.session_title = item.session_title;
  view.cwd = item.cwd;
  view.surface = item.surface;
  view.preview = item.preview;
  view.summary = item.summary;
  for (const agent_bridge::PromptQuestion& question : item.questions) {
    PromptQuestion shown{question.id, question.header, question.question, {}, question.multi_select};
    for (const agent_bridge::PromptOption& option : question.options) {
      shown.options.push_back({option.label, option.description});
    }
    view.questions.push_back(std::move(shown));
  }
  view.created_at = utc_text(item.created_at);
  return view;
}

void install_bridge_prompts(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<agent_bridge::Bridge> bridge,
                            std::shared_ptr<LiveAppState> live) {
  app.states().manage<PromptSink>(std::make_shared<BridgePromptSink>(bridge));
  auto follower = std::make_shared<PromptFollower>();
  follower->task = runtime::AbortOnDrop<void>(runtime::spawn(runtime, follow_prompts(bridge->prompts_feed(), live)));
  app.states().manage(std::move(follower));
}

}  // namespace zanvel::island
