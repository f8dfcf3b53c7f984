#include "core/agent/agent_deps.h"

#include "core/agent/shared_services.h"
#include "core/home/home.h"
#include "core/util/utf8.h"

namespace zanvel::agent::ports {

namespace {

std::shared_ptr<SharedServices> services_beside(const std::shared_ptr<settings::SettingsStore>& settings) {
  const auto folder = settings->path().parent_path();
  if (folder.empty() || !util::is_valid_utf8(folder.string())) {
    return nullptr;
  }
  auto home = home::make_home_dir(folder, std::nullopt);
  if (!home) {
    return nullptr;
  }
  return shared_services(*home, {.settings = settings});
}

}  // namespace

AgentDeps default_deps(std::shared_ptr<settings::SettingsStore> settings, std::shared_ptr<chat::MemoryStore> memory,
                       std::shared_ptr<LiveSessions> live, std::shared_ptr<SharedServices> services) {
  AgentDeps deps;
  deps.services = services ? std::move(services) : settings ? services_beside(settings) : nullptr;
  deps.settings = std::move(settings);
  deps.memory = std::move(memory);
  deps.live = std::move(live);
  deps.audio = std::make_shared<NullAudioDevice>();
  deps.screen = std::make_shared<NullScreenCapture>();
  deps.transcriber = std::make_shared<NullTranscriber>();
  return deps;
}

}  // namespace zanvel::agent::ports
