#include "app/selftest/registry.h"

#include "app/selftest/capture_live.h"
#include "app/onboarding_shots/onboarding_shots.h"
#include "app/selftest/chat_shot.h"
#include "app/selftest/dashboard_selftest.h"
#include "app/selftest/dashboard_shot.h"
#include "app/selftest/doctor.h"
#include "app/selftest/lasso_selftest.h"
#include "app/selftest/lessons_selftest.h"
#include "app/selftest/overlay_selftest.h"
#include "app/selftest/screen_selftest.h"
#include "app/selftest/startup_selftest.h"
#include "app/selftest/writer_selftest.h"

#include "cloud/testing/cloud_context_selftest.h"
#include "cloud/testing/sealed_selftest.h"
#include "core/agent/narration_gate_selftest.h"
#include "core/agent/permissions_selftest.h"
#include "core/agent/selftest/scenarios.h"
#include "core/agent_bridge/selftest.h"
#include "core/calendar/selftest_accounts.h"
#include "core/calendar/selftest_book.h"
#include "core/calendar/selftest_calendar.h"
#include "core/calendar/selftest_link.h"
#include "core/calendar/selftest_live.h"
#include "core/cloud_coding/selftest.h"
#include "core/subagents/selftest.h"
#include "core/subagents/selftest_live.h"
#include "core/subagents/selftest_zoo.h"
#include "core/capture/selftest.h"
#include "core/chat/selftest.h"
#include "core/files/files_selftest.h"
#include "core/github/selftest.h"
#include "core/guide/guide_selftest.h"
#include "core/input_tools/keyboard_selftest.h"
#include "core/issue/selftest.h"
#include "core/mcp/selftest.h"
#include "core/meeting/selftest.h"
#include "core/meeting/tap_selftest.h"
#include "core/plugins/selftest_extensions.h"
#include "core/plugins/selftest_plugins.h"
#include "core/memory/selftest.h"
#include "core/plugins/selftest_store.h"
#include "core/onboarding/selftest.h"
#include "core/proactive/selftest.h"
#include "core/provider/selftest/http.h"
#include "core/provider/selftest/provider.h"
#include "core/provider/selftest/vek.h"
#include "core/secrets/secrets_selftest.h"
#include "core/selftest/audio_selftest.h"
#include "core/skills/skills_selftest.h"
#include "core/talk/gesture_selftest.h"
#include "core/talk/wake_selftest.h"
#include "core/voice/mock/live_selftest.h"
#include "core/updater/selftest.h"
#include "core/writer/dictation_selftest.h"

namespace zanvel::selftest {

std::function<void()> prepare_before_runtime(const std::string& name) {
  if (name == "local-models") return plugins::selftest::prepare_local_models();
  return {};
}

SelftestRegistry program_registry() {
  SelftestRegistry registry;
  // One line per self-test, sorted by name; each also has its line in app/selftests.cmake.
  registry["agent-bridge"] = &agent_bridge::selftest::run;
  registry["agents-app-install"] = &plugins::selftest::agents_app_install_test;
  registry["audio"] = &audio::run;
  registry["calendar"] = &calendar::selftest_link::run;
  registry["calendar-accounts"] = &calendar::selftest_accounts::run;
  registry["calendar-book"] = &calendar::selftest_book::run;
  registry["capture"] = &capture::selftest::run;
  registry["capture-live"] = &capture_live::run;
  registry["chat"] = &chat::selftest::run;
  registry["chat-shot"] = &chat_shot::run;
  registry["cloud-coding"] = &cloud_coding::selftest::run;
  registry["cloud-handoff"] = &plugins::selftest::run_cloud_handoff;
  registry["cloud-context"] = &cloud_context::selftest::run_selftest;
  registry["dashboard"] = &dashboard::run;
  registry["dashboard-shot"] = &dashboard_shot::run;
  registry["dictation"] = &writer::dictation::selftest;
  registry["doctor"] = &doctor::run;
  registry["draw-aloud"] = &agent::selftest::draw_aloud_selftest;
  registry["end-mid-turn"] = &agent::selftest::end_mid_turn_selftest;
  registry["extension-call"] = &plugins::selftest::run_extension_call;
  registry["files"] = &files::selftest_entry;
  registry["github"] = &github::selftest::github_selftest_entry;
  registry["google-calendar"] = &calendar::selftest_calendar::run;
  registry["google-calendar-live"] = &calendar::selftest_live::run;
  registry["guide"] = &guide::selftest_entry;
  registry["idle"] = &agent::selftest::idle_selftest;
  registry["issue"] = &issue::selftest::issue_selftest_entry;
  registry["keyboard"] = &input_tools::keyboard_selftest_entry;
  registry["lasso"] = &lasso::start;
  registry["lasso-live"] = &agent::selftest::lasso_live_selftest;
  registry["lessons"] = &lessons::start;
  registry["live"] = &voice::mock::run_live_selftest;
  registry["local-models"] = &plugins::selftest::run_local_models;
  registry["local-routing"] = &provider::selftest_http::local_routing;
  registry["mcp"] = &mcp::selftest::run;
  registry["meeting"] = &meeting::selftest::run_meeting_test;
  registry["meeting-tap"] = &meeting::selftest::run_tap_test;
  registry["memory"] = &memory::selftest::memory_test;
  registry["memory-dream"] = &memory::selftest::memory_dream_test;
  registry["memory-read"] = &agent::selftest::memory_read_selftest;
  registry["memory-write"] = &agent::selftest::memory_write_selftest;
  registry["noise"] = &agent::selftest::noise_selftest;
  registry["onboarding"] = &onboarding::selftest::onboarding_progress_test;
  registry["onboarding-shots"] = &onboarding_shots::run;
  registry["open-talk"] = &agent::selftest::open_talk_selftest;
  registry["overlay"] = &overlay::run;
  registry["permissions"] = &permissions_test;
  registry["plugins"] = &plugins::selftest::run_plugins;
  registry["plugins-store"] = &plugins::selftest::store_test;
  registry["provider"] = &provider::selftest::run;
  registry["push-to-talk"] = &agent::selftest::push_to_talk_selftest;
  registry["refusal"] = &narration_gate::selftest_entry;
  registry["reminders"] = &proactive::selftest::run;
  registry["screen"] = &screen_test::run;
  registry["sealed"] = &account::sealed_selftest::run;
  registry["secrets"] = &secrets::secrets_selftest_entry;
  registry["skills"] = &skills::selftest_entry;
  registry["soak"] = &agent::selftest::soak_selftest;
  registry["startup"] = &startup::run;
  registry["subagents"] = &subagents::selftest::run;
  registry["subagents-live"] = &subagents::selftest_live::run;
  registry["subagents-zoo"] = &subagents::selftest_zoo::run;
  registry["talk-gestures"] = &talk::selftest::talk_gestures;
  registry["talk-over"] = &agent::selftest::talk_over_selftest;
  registry["updater"] = &updater::selftest::updater_test;
  registry["vek-subscriptions"] = &provider::selftest_vek::run;
  registry["voice"] = &agent::selftest::voice_selftest;
  registry["voice-preview"] = &onboarding::selftest::voice_preview_test;
  registry["wake"] = &talk::selftest::wake;
  registry["web-search"] = &agent::selftest::web_search_selftest;
  registry["writer"] = &writer_test::run;
  registry["zanvel-onboarding"] = &onboarding::selftest::zanvel_onboarding_test;
  return registry;
}

}  // namespace zanvel::selftest
