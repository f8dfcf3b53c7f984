#include "app/selftest/writer_selftest.h"

#include "app/selftest/launcher.h"
#include "app/startup/platform_ports.h"
#include "core/runtime/runtime.h"
#include "core/writer/selftest.h"
#include "core/writer/window_fixture.h"

namespace zanvel::selftest::writer_test {
namespace {

bool run_with_fixture(const SelftestContext& context) {
  auto ports = app::platform_ports();
  if (!ports || !ports->field) {
    diagnostic("writer", "platform unavailable: the X display cannot be reached");
    return false;
  }
  auto program = writer::fixture_program_beside_self();
  if (!program) {
    diagnostic("writer", "spawn writer fixture: " + program.error());
    return false;
  }
  auto fixture = writer::WindowWriterFixture::open(ports->field, *program);
  if (!fixture) {
    diagnostic("writer", fixture.error());
    return false;
  }
  const bool passed = context.runtime->block_on(writer::selftest::run_live(context, *fixture));
  (*fixture)->close();
  return passed;
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  WindowedTest test;
  test.name = "writer";
  test.body = [context](const AppHandle&) { return run_with_fixture(context); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::writer_test
