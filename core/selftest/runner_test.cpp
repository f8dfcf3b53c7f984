#include "core/selftest/runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "core/log/log.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

struct RunOutput {
  int code = -1;
  std::string out;
  std::string err;
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = std::move(*runtime::Runtime::create());
    registry_["calendar-accounts"] = [](SelftestContext) -> asio::awaitable<bool> { co_return true; };
    registry_["calendar"] = [](SelftestContext) -> asio::awaitable<bool> { co_return true; };
    registry_["memory-dream"] = [](SelftestContext) -> asio::awaitable<bool> { co_return true; };
    registry_["memory"] = [](SelftestContext) -> asio::awaitable<bool> { co_return true; };
    registry_["fails"] = [](SelftestContext) -> asio::awaitable<bool> { co_return false; };
    registry_["inspects"] = [this](SelftestContext context) -> asio::awaitable<bool> {
      seen_ = std::move(context);
      log::write_line("inspects: ran");
      co_return true;
    };
  }
  void TearDown() override {
    seen_.reset();
    runtime_->shutdown();
    ::unsetenv("ZANVEL_HOME");
  }

  RunOutput run(const std::string& name, std::vector<std::string> args = {}) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    asio::io_context main_loop;
    RunOutput output;
    asio::co_spawn(main_loop, run_named(registry_, name, std::move(args), *runtime_),
                   [&](std::exception_ptr, int code) { output.code = code; });
    main_loop.run();
    output.out = ::testing::internal::GetCapturedStdout();
    output.err = ::testing::internal::GetCapturedStderr();
    return output;
  }

  util::testing::ScratchDir scratch_dir_;
  const fs::path& scratch_ = scratch_dir_.path();
  std::unique_ptr<runtime::Runtime> runtime_;
  SelftestRegistry registry_;
  std::optional<SelftestContext> seen_;
};

TEST_F(RunnerTest, UnknownNameListsEveryNameInByteOrderEvenWithoutAHome) {
  ::unsetenv("ZANVEL_HOME");
  RunOutput output = run("nope");
  EXPECT_EQ(output.code, kUnknownTest);
  EXPECT_EQ(output.out,
            "Unknown selftest 'nope'. Known: calendar, calendar-accounts, fails, inspects, memory, "
            "memory-dream\n");
}

TEST_F(RunnerTest, RefusesToRunWithoutAScratchHome) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) ::setenv("ZANVEL_HOME", value, 1); else ::unsetenv("ZANVEL_HOME");
    RunOutput output = run("inspects");
    EXPECT_EQ(output.code, kFailed);
    EXPECT_EQ(output.out, "SELFTEST FAIL inspects\n");
    EXPECT_NE(output.err.find("Refusing to run selftest 'inspects': ZANVEL_HOME must be set to a "
                              "scratch folder.\n"), std::string::npos);
    EXPECT_FALSE(seen_.has_value());
  }
}

TEST_F(RunnerTest, PassingTestGetsAFreshHomeItsArgumentsAndTheOverrides) {
  fs::path home = scratch_ / "nested" / "home";
  ::setenv("ZANVEL_HOME", home.c_str(), 1);
  RunOutput output = run("inspects", {"-voice", "Puck", "extra"});
  EXPECT_EQ(output.code, kPassed);
  EXPECT_EQ(output.out, "\tSELFTEST PASS inspects\n");
  ASSERT_TRUE(seen_.has_value());
  EXPECT_EQ(seen_->home, home);
  EXPECT_EQ(seen_->args, (std::vector<std::string>{"-voice", "Puck", "extra"}));
  EXPECT_EQ(seen_->settings->get_string("voice"), "Puck");
  EXPECT_EQ(seen_->runtime, runtime_.get());
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_NE(util::testing::file_text(home / "zanvel.log").find(" inspects: ran\n"), std::string::npos);
}

TEST_F(RunnerTest, FailingTestPrintsATabbedFailLine) {
  ::setenv("ZANVEL_HOME", scratch_.c_str(), 1);
  RunOutput output = run("fails");
  EXPECT_EQ(output.code, kFailed);
  EXPECT_EQ(output.out, "\tSELFTEST FAIL fails\n");
}

TEST_F(RunnerTest, PreparationFailuresNameTheirCause) {
  ::setenv("ZANVEL_HOME", scratch_.c_str(), 1);
  fs::create_directories(scratch_);
  std::ofstream(scratch_ / "settings.json") << "{\"a\": }";
  RunOutput bad_settings = run("inspects");
  EXPECT_EQ(bad_settings.code, kFailed);
  EXPECT_EQ(bad_settings.out, "SELFTEST FAIL inspects\n");
  EXPECT_NE(bad_settings.err.find("selftest 'inspects' failed to load settings: invalid JSON in "),
            std::string::npos) << bad_settings.err;

  fs::path file_in_the_way = scratch_ / "settings.json";
  ::setenv("ZANVEL_HOME", file_in_the_way.c_str(), 1);
  RunOutput bad_home = run("inspects");
  EXPECT_EQ(bad_home.code, kFailed);
  EXPECT_NE(bad_home.err.find("selftest 'inspects' failed to prepare ZANVEL_HOME: I/O error at "),
            std::string::npos) << bad_home.err;
  EXPECT_FALSE(seen_.has_value());
}

}  // namespace
}  // namespace zanvel::selftest
