// Test support for window tests: a shell built from the application context, and the text of the
// test home's log. Header only, so that it stays out of the program. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

namespace zanvel::context::testing {

inline std::string read_home_log() { return util::testing::log_text(); }

// Skips without an X11 display; derived fixtures call this SetUp first and return when it
// skipped or failed.
class ContextShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) {
      GTEST_SKIP() << "no X11 display";
    }
    auto record = build_context();
    ASSERT_TRUE(record.has_value());
    assets_ = record->assets;
    auto built = shell::Shell::create(shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
  }

  bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

  shell::AssetTable assets_{{}, {}};
  std::unique_ptr<shell::Shell> shell_;
};

// The same with a runtime of one worker and one blocking thread for the code under test.
class ContextShellRuntimeTest : public ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
  }

  std::unique_ptr<runtime::Runtime> runtime_;
};

}  // namespace zanvel::context::testing
