// The core's listeners of the island page's events (presses, the nudge, the drop chat's kind,
// project and window, projects, prompt answers) and the island window's focus-loss rule. The
// composer's "drop-chat-send" and "drop-chat-new" are the chat bridge's. Listeners run on the
// main thread; none waits.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/describe.h"
#include "core/records/island.h"

namespace zanvel::shell {
class Shell;
struct PageEvent;
}

namespace zanvel::island {

struct PromptSubmission {
  std::string item_id;
  records::AskMode mode = records::AskMode::Direct;
  records::PromptAnswers answers;
  std::string text;
};

constexpr auto describe_json(json::Tag<PromptSubmission>) {
  return json::record("PromptSubmissionPayload", json::field("itemID", &PromptSubmission::item_id),
                      json::field("mode", &PromptSubmission::mode),
                      json::field("answers", &PromptSubmission::answers),
                      json::field("text", &PromptSubmission::text));
}

// Where the user's answers to agent prompts go (the agent side), a managed state; while none is
// registered the answers are only logged. Implementations are safe from any thread.
class PromptSink {
 public:
  virtual ~PromptSink() = default;
  virtual void submit(PromptSubmission submission) = 0;
  // "drop-prompt-dismiss", "drop-prompt-interact" or "drop-prompt-leave-unread" for prompt `id`.
  virtual void prompt_event(std::string_view event, std::string id) = 0;
};

// Opens the dashboard on `page`, or on its default page when none is given, for the island's
// "dashboard" action and the press on an error that names a page; the dashboard registers it as
// a managed state. Main thread only.
struct DashboardOpener {
  std::function<void(shell::Shell&, std::optional<std::string> page)> open;
};

struct DropListener {
  std::string_view event;
  void (*handle)(shell::Shell& app, const shell::PageEvent& event);
};

// The thirteen listeners in their registration order.
const std::vector<DropListener>& drop_listeners();

// Subscribes the thirteen island listeners, from the island and head windows; call once.
void register_drop_listeners(shell::Shell& app);

// The island window lost the keyboard: with the composer open, closes it (and dismisses the
// finished items already viewed).
void on_focus_lost(shell::Shell& app);

// The "(item=..., mode=..., answers=N, choices=N, text_len=N)" summary of a submission.
std::string submission_summary(const PromptSubmission& submission);

}  // namespace zanvel::island
