// The dashboard's managed record: the shared services that the voice agent and the chat are built
// from, made once at start-up.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/updater/update_status.h"
#include "core/agent/shared_services.h"
#include "core/chat/memory_port.h"
#include "core/cloud_context/shared_store.h"
#include "core/provider/provider_store.h"

namespace zanvel::dashboard {

struct DashboardState {
  std::shared_ptr<provider::Provider> provider;
  std::shared_ptr<chat::MemoryStore> memory;
  std::shared_ptr<agent::SharedServices> services;
  // The one cloud context store of the run, over the same memory; one operation holds it at a time.
  std::shared_ptr<cloud_context::SharedCloudContext> cloud_context;
  // What the updates page shows; the updater service writes it too.
  std::shared_ptr<updater_service::UpdateStatus> updates = std::make_shared<updater_service::UpdateStatus>();
};

// The coding-agent program "vek" in the folders of `path_variable` (PATH when none is given).
std::optional<std::filesystem::path> find_vek_binary(std::optional<std::string_view> path_variable = std::nullopt);

}  // namespace zanvel::dashboard
