#include "app/selftest/registry.h"

#include "core/chat/selftest.h"
#include "core/files/files_selftest.h"
#include "core/guide/guide_selftest.h"
#include "core/input_tools/keyboard_selftest.h"
#include "core/provider/selftest/http.h"
#include "core/provider/selftest/provider.h"
#include "core/provider/selftest/vek.h"
#include "core/selftest/audio_selftest.h"
#include "core/skills/skills_selftest.h"

namespace zanvel::selftest {

SelftestRegistry program_registry() {
  SelftestRegistry registry;
  // One line per self-test, sorted by name; each also has its line in app/selftests.cmake.
  registry["audio"] = &audio::run;
  registry["chat"] = &chat::selftest::run;
  registry["files"] = &files::selftest_entry;
  registry["guide"] = &guide::selftest_entry;
  registry["keyboard"] = &input_tools::keyboard_selftest_entry;
  registry["local-routing"] = &provider::selftest_http::local_routing;
  registry["provider"] = &provider::selftest::run;
  registry["skills"] = &skills::selftest_entry;
  registry["vek-subscriptions"] = &provider::selftest_vek::run;
  return registry;
}

}  // namespace zanvel::selftest
