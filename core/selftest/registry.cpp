#include "core/selftest/registry.h"

#include "core/chat/selftest.h"
#include "core/files/files_selftest.h"
#include "core/guide/guide_selftest.h"
#include "core/input_tools/keyboard_selftest.h"
#include "core/mcp/selftest.h"
#include "core/memory/selftest.h"
#include "core/provider/selftest_http.h"
#include "core/provider/selftest_provider.h"
#include "core/provider/vek_selftest.h"
#include "core/skills/skills_selftest.h"

namespace zanvel::selftest {

SelftestRegistry core_registry() {
  SelftestRegistry registry;
  // Each module that owns a core self-test adds its entry here, by name.
  registry["chat"] = &chat::selftest::run;
  registry["files"] = &files::selftest_entry;
  registry["guide"] = &guide::selftest_entry;
  registry["keyboard"] = &input_tools::keyboard_selftest_entry;
  registry["mcp"] = &mcp::selftest::run;
  registry["memory"] = &memory::selftest::memory_test;
  registry["memory-dream"] = &memory::selftest::memory_dream_test;
  registry["local-routing"] = &provider::selftest_http::local_routing;
  registry["provider"] = &provider::selftest::run;
  registry["skills"] = &skills::selftest_entry;
  registry["vek-subscriptions"] = &provider::selftest_vek::run;
  return registry;
}

}  // namespace zanvel::selftest
