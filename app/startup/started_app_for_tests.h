// Test support: the app's context, shell and start-up steps as the desktop mode runs them, on a
// runtime of the test's own. Header only, so that it stays out of the program.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/shell.h"
#include "app/startup/startup.h"
#include "core/runtime/runtime.h"

namespace zanvel::app::testing {

struct StartedApp {
  context::AppContext context;
  std::unique_ptr<shell::Shell> shell;
};

// Fills `app` and runs the start-up steps; a failed step fails the test.
inline void start_app(runtime::Runtime& runtime, StartedApp& app) {
  auto record = context::build_context();
  ASSERT_TRUE(record);
  app.context = *record;
  auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
  ASSERT_TRUE(built);
  app.shell = std::move(*built);
  StartupState state;
  state.shell = app.shell.get();
  state.runtime = &runtime;
  state.context = &app.context;
  state.args = {"zanvel"};
  ASSERT_TRUE(setup(state).has_value());
}

}  // namespace zanvel::app::testing
