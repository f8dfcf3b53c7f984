// The deferred ink engine of the desktop app: off and inert until the overlay is set, then a
// plain pass-through.
#include "app/ink_overlay/desktop_ink.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"

namespace zanvel::ink_overlay {
namespace {

using Lines = std::vector<std::string>;

class CountingInk : public screen::lessons::InkSink {
 public:
  std::string debug_name() const override { return "CountingInk"; }
  bool available() override { return true; }
  bool begin(const screen::lessons::InkBegin&) override { return ++calls, true; }
  void feed(const std::string&, bool) override { ++calls; }
  void line_start(std::uint64_t) override { ++calls; }
  void line_end(std::uint64_t) override { ++calls; }
  void finish() override { ++calls; }
  void clear() override { ++calls; }
  boost::asio::awaitable<Lines> lines(runtime::Clock::duration) override { co_return Lines{"said"}; }
  boost::asio::awaitable<std::optional<Lines>> done(runtime::Clock::duration) override { co_return Lines{}; }
  boost::asio::awaitable<bool> capture_png(std::string) override { co_return true; }
  int calls = 0;
};

class DeferredInkTest : public runtime::testing::RuntimeFixture {
 protected:
  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return runtime::testing::run_or_throw(*runtime_, std::move(work));
  }
  DeferredInkSink deferred_;
  std::shared_ptr<CountingInk> ink_ = std::make_shared<CountingInk>();
};

TEST_F(DeferredInkTest, IsOffUntilTheOverlayIsSetThenPassesEverythingOn) {
  EXPECT_FALSE(deferred_.available());
  EXPECT_FALSE(deferred_.begin({10, 10, "#38b6ff", false, std::nullopt}));
  deferred_.feed("ring(1, 2, 3);", true);
  EXPECT_EQ(run(deferred_.lines(std::chrono::seconds(5))), Lines{});
  EXPECT_EQ(run(deferred_.done(std::chrono::seconds(5))), std::nullopt);
  EXPECT_FALSE(run(deferred_.capture_png("/nowhere.png")));
  EXPECT_EQ(deferred_.debug_name(), "DeferredInkSink { open: false }");

  deferred_.set(ink_);
  EXPECT_TRUE(deferred_.available());
  EXPECT_TRUE(deferred_.begin({10, 10, "#38b6ff", false, std::nullopt}));
  deferred_.feed("ring(1, 2, 3);", true);
  deferred_.line_start(0);
  deferred_.line_end(0);
  deferred_.finish();
  deferred_.clear();
  EXPECT_EQ(ink_->calls, 6);
  EXPECT_EQ(run(deferred_.lines(std::chrono::seconds(5))), Lines{"said"});
  EXPECT_EQ(run(deferred_.done(std::chrono::seconds(5))), Lines{});
  EXPECT_TRUE(run(deferred_.capture_png("/x.png")));
  EXPECT_EQ(deferred_.debug_name(), "CountingInk");
}

}  // namespace
}  // namespace zanvel::ink_overlay
