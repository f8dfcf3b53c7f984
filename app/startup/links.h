// The "zanvel:" links that reach the running instance: among the program's own arguments at
// start-up, and from a second start. Each link goes to the handler registered for its kind (the
// part after "zanvel://" up to "/", "?" or "#"). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell.h"
#include "app/shell/single_instance.h"

namespace zanvel::app {

// Link handlers by link kind ("auth"); a managed state that the link owners fill.
class LinkHandlers {
 public:
  using Handler = std::function<void(shell::Shell&, const std::string& url)>;
  void set(std::string kind, Handler handler) { handlers_[std::move(kind)] = std::move(handler); }
  const Handler* find(std::string_view kind) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Whether the onboarding is busy, which keeps a bare second start from opening the chat. A
// managed state that the onboarding registers; without it the onboarding counts as not busy.
struct OnboardingBusyCheck {
  std::function<bool(shell::Shell&)> busy;
};

// "zanvel://auth?x=1" -> "auth": the scheme in any letter case, the kind lower-cased; empty for
// text that is not a zanvel link.
std::string link_kind(std::string_view url);

// The zanvel links among `args`, in order.
std::vector<std::string> zanvel_links(const std::vector<std::string>& args);

// Hands each zanvel link of `urls` to its handler; other strings are ignored. A link of a kind
// without a handler is logged as "links: no handler for '<kind>' links".
void handle_opened_urls(shell::Shell& shell, const std::vector<std::string>& urls);

// The running instance's answer to a second start: logs
// "links: received <n> arg(s) from second instance (<k> zanvel link(s))", then handles the links,
// or without links opens the chat unless the onboarding is busy.
void on_second_instance(shell::Shell& shell, const shell::SecondStart& start);

}  // namespace zanvel::app
