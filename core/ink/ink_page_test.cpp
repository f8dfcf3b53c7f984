#include "core/ink/ink_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "core/runtime/testing.h"

namespace zanvel::ink {
namespace {

using Lines = std::vector<std::string>;
constexpr auto kBound = std::chrono::seconds(10);

TEST(InkPage, LinesAccumulateInOrderAndBadPayloadsChangeNothing) {
  InkPageState state;
  on_lines_event(state, R"({"lines":["a"]})");
  on_lines_event(state, R"({"lines":["b","c"],"extra":{"x":[1]}})");
  for (const char* bad : {"{}", R"({"lines":"a"})", R"({"lines":[1]})", R"({"lines":["z"]} x)", "not json"}) {
    on_lines_event(state, bad);
  }
  EXPECT_EQ(state.lines(), (Lines{"a", "b", "c"}));
}

TEST(InkPage, EachDoneReplacesTheRunResult) {
  InkPageState state;
  EXPECT_EQ(state.run_result(), std::nullopt);
  on_done_event(state, R"({"errors":["first"]})");
  on_done_event(state, R"({"errors":["second","third"]})");
  on_done_event(state, R"({"lines":[]})");
  EXPECT_EQ(state.run_result(), (Lines{"second", "third"}));
  on_done_event(state, R"({"errors":[]})");
  EXPECT_EQ(state.run_result(), Lines{});
}

TEST(InkPage, DonePayloadWithoutErrorsWakesNobody) {
  boost::asio::io_context io;
  InkPageState state;
  bool woken = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await state.done_notify().notified();
        woken = true;
      },
      boost::asio::detached);
  io.poll();
  on_done_event(state, R"({"result":["x"]})");
  io.poll();
  EXPECT_FALSE(woken);
  EXPECT_EQ(state.run_result(), std::nullopt);
  on_done_event(state, R"({"errors":["x"]})");
  io.run_for(kBound);
  EXPECT_TRUE(woken);
}

TEST(InkPage, WaitersSeeEventsFromAnotherThread) {
  boost::asio::io_context io;
  InkPageState state;
  bool ready = false;
  std::optional<Lines> lines;
  std::optional<Lines> result;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await wait_until_ready(state);
        ready = true;
        co_await wait_for_lines(state, 3);
        lines = state.lines();
        result = co_await wait_for_run_result(state);
      },
      boost::asio::detached);
  io.poll();
  std::thread page([&] {
    on_ready_event(state, "anything, not read");
    on_lines_event(state, R"({"lines":["a"]})");
    on_lines_event(state, R"({"lines":["b","c"]})");
    on_done_event(state, R"({"errors":["stroke 2 missed"]})");
  });
  page.join();
  io.run_for(kBound);
  EXPECT_TRUE(ready);
  EXPECT_EQ(lines, (Lines{"a", "b", "c"}));
  EXPECT_EQ(result, Lines{"stroke 2 missed"});
}

TEST(InkPage, WaitersOfADrawingInFlightWakeWithTheErrorWhenItsWebProcessEnds) {
  boost::asio::io_context io;
  InkPageState state;
  on_ready_event(state, "");
  state.start_drawing();
  on_lines_event(state, R"({"lines":["first"]})");
  std::optional<Lines> lines;
  std::optional<Lines> result;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await wait_for_lines(state, 2);
        lines = state.lines();
      },
      boost::asio::detached);
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { result = co_await wait_for_run_result(state); },
      boost::asio::detached);
  io.poll();
  ASSERT_FALSE(lines);
  ASSERT_FALSE(result);
  std::thread shell([&] { on_web_process_ended(state, R"({"reason":"it crashed"})"); });
  shell.join();
  io.run_for(kBound);
  EXPECT_EQ(lines, Lines{"first"});
  EXPECT_EQ(result, Lines{page_ended_error("it crashed")});
  EXPECT_NE(page_ended_error("it crashed").find("web process ended (it crashed)"), std::string::npos);
  EXPECT_FALSE(state.ready());
  EXPECT_TRUE(state.reloading());

  on_ready_event(state, "");
  EXPECT_TRUE(state.ready());
  EXPECT_FALSE(state.reloading());
  state.start_drawing();
  EXPECT_FALSE(state.drawing_lost());
  EXPECT_EQ(state.run_result(), std::nullopt);
}

TEST(InkPage, AnEndedWebProcessKeepsTheResultOfADrawingNotInFlight) {
  struct Case {
    const char* name;
    bool begun;
    const char* done;  // the page's "ink-done" before the end, or none
    std::optional<Lines> kept;
  };
  const Case cases[] = {
      {"nothing drawn yet", false, nullptr, std::nullopt},
      {"finished", true, R"({"errors":["stroke 2 missed"]})", Lines{"stroke 2 missed"}},
      {"finished cleanly", true, R"({"errors":[]})", Lines{}},
  };
  for (const Case& c : cases) {
    InkPageState state;
    on_ready_event(state, "");
    if (c.begun) state.start_drawing();
    if (c.done != nullptr) on_done_event(state, c.done);
    on_web_process_ended(state, R"({"reason":"it was ended"})");
    EXPECT_EQ(state.run_result(), c.kept) << c.name;
    EXPECT_FALSE(state.drawing_lost()) << c.name;
    EXPECT_FALSE(state.ready()) << c.name;
    EXPECT_TRUE(state.reloading()) << c.name;
  }
}

TEST(InkPage, AnEndWhoseReasonDoesNotReadStillEndsTheDrawing) {
  for (const char* payload : {"{}", R"({"reason":5})", "not json"}) {
    InkPageState state;
    state.start_drawing();
    on_web_process_ended(state, payload);
    EXPECT_EQ(state.run_result(), Lines{page_ended_error("no reason given")}) << payload;
  }
}

TEST(InkPage, LogEventWritesPrefixedLineAndDropsBadPayloads) {
  testing::internal::CaptureStderr();
  on_log_event(R"({"text":"x"})");
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_GE(logged.size(), std::string(" ink: x\n").size());
  EXPECT_EQ(logged.substr(logged.size() - 8), " ink: x\n");

  testing::internal::CaptureStderr();
  on_log_event(R"({"text":"a\nb"})");
  const std::string escaped = testing::internal::GetCapturedStderr();
  EXPECT_NE(escaped.find(" ink: a\\nb\n"), std::string::npos) << escaped;

  testing::internal::CaptureStderr();
  on_log_event(R"({"message":"x"})");
  on_log_event(R"({"text":5})");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The bounded waits on the paused clock: time-outs pass at once when the runtime idles.
class InkWaits : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    runtime::clock::pause(runtime::AutoAdvance::On, *runtime_);
  }
  void TearDown() override { runtime::clock::resume(); }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    auto done = runtime::testing::run_bounded(*runtime_, std::move(work));
    EXPECT_TRUE(done) << done.error();
    return done ? std::move(*done) : T{};
  }

  InkPageState state_;
};

TEST_F(InkWaits, TimeOutsGiveWhatIsThereThen) {
  EXPECT_FALSE(run(ready_within(state_, std::chrono::seconds(20))));
  EXPECT_EQ(run(lines_within(state_, std::chrono::seconds(5))), Lines{});
  EXPECT_EQ(run(run_result_within(state_, std::chrono::seconds(30))), std::nullopt);
}

TEST_F(InkWaits, ReportsThatCameEarlierAreReturnedAtOnce) {
  on_ready_event(state_, "");
  on_lines_event(state_, R"({"lines":["one"]})");
  on_lines_event(state_, R"({"lines":["two"]})");
  on_done_event(state_, R"({"errors":[]})");
  const auto before = runtime::now();
  EXPECT_TRUE(run(ready_within(state_, std::chrono::seconds(20))));
  EXPECT_EQ(run(lines_within(state_, std::chrono::seconds(5))), (Lines{"one", "two"}));
  EXPECT_EQ(run(run_result_within(state_, std::chrono::seconds(30))), Lines{});
  EXPECT_EQ(runtime::now(), before);
}

TEST_F(InkWaits, ADrawingWhoseWebProcessEndedIsAnsweredAtOnce) {
  on_ready_event(state_, "");
  state_.start_drawing();
  state_.page_ended("it exceeded the memory limit");
  const auto before = runtime::now();
  EXPECT_EQ(run(lines_within(state_, std::chrono::seconds(5))), Lines{});
  EXPECT_EQ(run(run_result_within(state_, std::chrono::seconds(30))),
            Lines{page_ended_error("it exceeded the memory limit")});
  EXPECT_EQ(runtime::now(), before);
  EXPECT_FALSE(run(ready_within(state_, std::chrono::seconds(20)))) << "not ready until the page says so again";
}

TEST_F(InkWaits, ANewDrawingForgetsTheLastOnesReports) {
  on_lines_event(state_, R"({"lines":["old"]})");
  on_done_event(state_, R"({"errors":["old error"]})");
  state_.start_drawing();
  EXPECT_EQ(run(lines_within(state_, std::chrono::seconds(5))), Lines{});
  EXPECT_EQ(run(run_result_within(state_, std::chrono::seconds(30))), std::nullopt);
}

}  // namespace
}  // namespace zanvel::ink
