// The start-up of the writer self-test's windowed app, in place of the desktop start-up: the
// account, the provider settings and the desktop ports of the scratch home, the writer state
// (which registers the WriterBridge) and the island's AppState from the face preferences. It
// starts no writer bridge task. Main thread, once.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/shell.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"

namespace zanvel::selftest::writer_app {

// Its error text is what follows "Failed to setup app: ".
std::expected<void, std::string> setup(shell::Shell& app, runtime::Runtime& runtime, const std::filesystem::path& home,
                                       std::shared_ptr<settings::SettingsStore> settings);

}  // namespace zanvel::selftest::writer_app
