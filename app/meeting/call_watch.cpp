#include "app/meeting/call_watch.h"

#include <unistd.h>

#include <chrono>

#include "app/meeting/notices.h"
#include "app/proactive/desktop_sink.h"
#include "app/shell/shell.h"
#include "core/calendar/meeting_events.h"
#include "core/chat/memory_port.h"
#include "core/log/log.h"
#include "core/meeting/call_apps.h"
#include "core/meeting/desktop_ports.h"
#include "core/meeting/local_transcriber.h"
#include "core/meeting/system_audio.h"
#include "core/proactive/provider_model.h"
#include "core/runtime/timer.h"
#include "core/settings/settings_store.h"
#include "core/speech/local_speech.h"
#include "core/speech/model_packs.h"

namespace zanvel::app {
namespace {

// The notes ports, with the transcriber only while the speech packs are installed; the engines
// load at the first transcription and stay for the process.
std::function<meeting::NotesServices()> notes_services(runtime::Runtime& runtime, CallWatchInputs inputs) {
  const auto cache = speech::default_model_cache().value_or(std::filesystem::path(speech::kModelCacheSubfolder));
  auto speech = speech::SharedSpeech::empty([cache] { return speech::load_local_speech(cache); });
  std::shared_ptr<meeting::NotesModel> model;
  if (inputs.provider) {
    model = std::make_shared<meeting::ProviderNotesModel>(std::make_shared<proactive::ProviderModel>(inputs.provider));
  }
  auto splitter = std::make_shared<meeting::DecliningVoiceSplitter>();
  std::shared_ptr<meeting::MeetingCalendar> calendar;
  if (inputs.calendar) calendar = std::make_shared<calendar::MeetingEvents>(inputs.calendar);
  return [&runtime, cache, speech, model, splitter, memory = inputs.memory, calendar] {
    meeting::NotesServices services{nullptr, splitter, model, memory, calendar};
    if (!speech::models::missing_asr_model(cache)) {
      services.transcriber = std::make_shared<meeting::LocalTranscriber>(runtime, speech);
    }
    return services;
  };
}

}  // namespace

bool any_call(const audio::SourceOutputs& outputs) {
  const std::string own = std::to_string(::getpid());
  for (const auto& [index, output] : outputs) {
    if (output.process_id == own) continue;
    if (meeting::is_call_app(output.process_binary) || meeting::is_call_app(output.application_id)) return true;
  }
  return false;
}

std::expected<void, std::string> start_call_watch(shell::Shell& app, runtime::Runtime& runtime, CallWatchInputs inputs) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return std::unexpected(std::string("no session bus for the meeting notices"));
  auto settings = inputs.settings;
  meeting::SessionOptions options{
      .home = inputs.home,
      .prompts = NotificationPrompts::create(bus),
      .audio = std::make_shared<meeting::SystemMeetingAudio>(),
      .enabled = [settings] { return !settings || settings->get_flag("meetingNotes").value_or(true); },
      .services = notes_services(runtime, std::move(inputs)),
      .now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); },
  };
  auto session = meeting::MeetingSession::create(runtime, std::move(options));
  auto changed = [weak = std::weak_ptr<meeting::MeetingSession>(session)](const audio::SourceOutputs& outputs) {
    if (auto alive = weak.lock()) alive->calls_changed(any_call(outputs));
  };
  auto lost = [](const std::string& error) { log::write_line("meeting: call watch ended: " + error); };
  auto watch = audio::watch_source_outputs(std::move(changed), std::move(lost));
  if (!watch) return std::unexpected("call watch: " + watch.error());
  app.states().manage(std::make_shared<CallWatch>(CallWatch{std::move(session), std::move(*watch)}));
  return {};
}

void finish_meetings(shell::Shell& app, runtime::Runtime& runtime, std::chrono::seconds limit) {
  auto calls = app.states().get<CallWatch>();
  if (!calls) return;
  calls->watch.reset();
  auto done = runtime.block_on(runtime::timeout(limit, calls->session->finish()));
  if (!done) log::write_line("meeting: notes not finished at quit; the tracks are kept");
}

}  // namespace zanvel::app
