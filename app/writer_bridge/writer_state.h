// The writer's shared state, built once at start-up (and by the writer self-test's start-up):
// the writer service over the provider's model, the home's memory, the desktop's field port and
// on-device dictation from the user's model cache through the voice bridge's audio thread,
// registered for the writer commands as the managed `WriterBridge`. Main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/shell.h"
#include "core/chat/memory_port.h"
#include "core/desktop/ports.h"
#include "core/runtime/runtime.h"
#include "core/writer/service.h"

namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::provider {
class Provider;
}

namespace zanvel::app {

struct WriterStateInputs {
  std::filesystem::path home = {};
  std::shared_ptr<settings::SettingsStore> settings = {};
  std::shared_ptr<provider::Provider> provider = {};
  std::shared_ptr<chat::MemoryStore> memory = {};  // null: the store of `home`
  std::shared_ptr<desktop::FieldPort> field = {};  // null: no desktop, every field read fails
  runtime::Runtime* runtime = nullptr;             // null: no local dictation
};

// Builds the writer service, registers the WriterBridge around it and makes every finished
// overlay page load resend the overlay's state; a bridge registered before stays, and its writer
// is returned. Fails without provider settings.
std::expected<std::shared_ptr<writer::WriterService>, std::string> build_writer_state(shell::Shell& app,
                                                                                     WriterStateInputs inputs);

}  // namespace zanvel::app
