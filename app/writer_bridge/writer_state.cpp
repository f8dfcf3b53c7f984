#include "app/writer_bridge/writer_state.h"

#include "app/writer_bridge/bridge.h"
#include "app/voice_bridge/voice_bridge.h"
#include "app/writer_overlay/overlay.h"
#include "core/chat/memory_repo.h"
#include "core/speech/model_packs.h"
#include "core/writer/dictation.h"
#include "core/writer/system_microphone.h"
#include "core/writer/vertex_model.h"

namespace zanvel::app {
namespace {

// The field port of an app without desktop ports.
class NoDesktopField final : public desktop::FieldPort {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    return std::unexpected(desktop::InputActionError::unavailable("the focused field", "no desktop ports"));
  }
};

std::shared_ptr<writer::DictationTranscriber> dictation_port(runtime::Runtime* runtime) {
  if (!runtime) return std::make_shared<writer::NullDictationTranscriber>();
  auto cache = speech::default_model_cache().value_or(std::filesystem::path(speech::kModelCacheSubfolder));
  return std::make_shared<writer::LazySpeechDictationTranscriber>(*runtime, std::move(cache));
}

// The audio thread of the voice bridge, once it runs.
std::shared_ptr<writer::DictationMicrophone> dictation_microphone(shell::Shell& app) {
  return std::make_shared<writer::SystemAudioMicrophone>([&app]() -> std::shared_ptr<agent::SystemAudio> {
    auto voice = app.states().get<voice_bridge::VoiceState>();
    return voice ? voice->audio : nullptr;
  });
}

}  // namespace

std::expected<std::shared_ptr<writer::WriterService>, std::string> build_writer_state(shell::Shell& app,
                                                                                     WriterStateInputs inputs) {
  if (auto existing = app.states().get<writer_bridge::WriterBridge>()) return existing->writer();
  if (!inputs.provider) return std::unexpected(std::string("writer: no provider settings"));
  auto memory = inputs.memory ? inputs.memory : chat::open_repo_memory(inputs.home);
  auto field = inputs.field ? inputs.field : std::make_shared<NoDesktopField>();
  auto model = writer::ports::build_vertex_model(inputs.provider, inputs.home, memory);
  auto writer = std::make_shared<writer::WriterService>(writer::WriterPorts{
      .field = std::move(field),
      .model = std::move(model),
      .memory = std::move(memory),
      .settings = std::move(inputs.settings),
      .window_context = std::make_shared<writer::NullWindowContext>(),
      .dictation = dictation_port(inputs.runtime),
  });
  app.states().manage(std::make_shared<writer_bridge::WriterBridge>(writer, dictation_microphone(app)));
  writer_overlay::install(app);
  return writer;
}

}  // namespace zanvel::app
