// The plugin manager as the onboarding's background install of the companion chat app uses it:
// blocking calls, each waiting for the manager's own operation on the runtime. Call them from
// the blocking pool, never from a runtime worker.
#pragma once

#include <memory>

#include "app/onboarding/install.h"

namespace zanvel::plugins {
class PluginManager;
}
namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::onboarding_actions {

std::shared_ptr<ChatAppStore> manager_chat_app_store(std::shared_ptr<plugins::PluginManager> manager,
                                                     runtime::Runtime& runtime);

}  // namespace zanvel::onboarding_actions
