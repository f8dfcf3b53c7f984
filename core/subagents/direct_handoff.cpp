#include "core/home/home.h"
#include "core/log/log.h"
#include "core/settings/settings_store.h"
#include "core/subagents/handoff.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::handoff {

boost::asio::awaitable<void> direct_hand_off(std::shared_ptr<Subagents> registry, std::string text, bool casual,
                                             std::optional<std::string> project, bool relayed) {
  const bool automatic = registry->settings() && registry->settings()->get_flag("relayAutomatic").value_or(false);
  if (relayed && !automatic) {
    std::shared_ptr<Consent> consent = registry->lock()->consent;
    if (consent && !co_await consent->ask("Your iPhone asks:\n" + text, "Runs as a Casual thread in Zanvel Agents Chat.")) {
      co_return;
    }
  }
  HandOffArgs args;
  args.goal = text;
  if (project) {
    args.folder = *project;
  } else {
    auto home = home::user_home_dir();
    args.folder = home ? util::utf8_lossy(home->native()) : ".";
  }
  args.agent = casual ? "casual" : "";
  args.casual = casual;
  Json answer = co_await hand_off(std::move(args), registry);
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
    log::write_line("subagents: direct message not started: " + answer["error"].get<std::string>());
  }
}

void spawn_handoff_task(Subagents& registry, std::string text, bool casual, std::optional<std::string> project,
                        bool relayed) {
  auto task = runtime::spawn(registry.runtime().executor(), direct_hand_off(registry.shared_from_this(),
                                                                            std::move(text), casual,
                                                                            std::move(project), relayed));
  registry::track_task(registry, std::move(task));
}

}  // namespace zanvel::subagents::handoff
