#include "core/agent/tool_runner.h"

#include <gtest/gtest.h>

#include "core/agent/agent_doubles_for_tests.h"
#include "core/agent/tool_dispatch.h"
#include "core/runtime/testing.h"

namespace zanvel::agent::tool_runner {
namespace {

using runtime::testing::RuntimeFixture;

BatchEntry entry(std::string name, nlohmann::json args = nlohmann::json::object()) {
  return BatchEntry{"id-" + name, name, std::move(args), "Label " + name};
}

class ToolRunnerTest : public RuntimeFixture {
 protected:
  struct Delivered {
    ToolBatchResult result;
    std::vector<ToolLabel> labels;
  };

  BatchInputs inputs(std::vector<BatchEntry> batch) {
    AgentDeps deps;
    deps.audio = audio_;
    deps.screen = screen_;
    BatchInputs in{.batch = std::move(batch),
                   .generation = 7,
                   .narrated = {"animations_animate"},
                   .deps = std::move(deps),
                   .runtime = runtime_.get(),
                   .speech_stop = speech_stop_,
                   .labels = WakingSender<ToolLabel>(label_ends_.first, wake_),
                   .results = WakingSender<ToolBatchResult>(result_ends_.first, wake_)};
    return in;
  }

  Delivered run(BatchInputs in) {
    auto done = runtime::testing::run_bounded(*runtime_, run_batch(std::move(in)));
    EXPECT_TRUE(done);
    Delivered delivered;
    auto result = result_ends_.second.try_recv();
    EXPECT_TRUE(result);
    if (result) {
      delivered.result = std::move(*result);
    }
    while (auto label = label_ends_.second.try_recv()) {
      delivered.labels.push_back(std::move(*label));
    }
    return delivered;
  }

  std::shared_ptr<testing::RecordingAudio> audio_ = std::make_shared<testing::RecordingAudio>();
  std::shared_ptr<testing::FixedScreen> screen_ = std::make_shared<testing::FixedScreen>();
  std::shared_ptr<runtime::Notify> speech_stop_ = std::make_shared<runtime::Notify>();
  std::shared_ptr<runtime::Notify> wake_ = std::make_shared<runtime::Notify>();
  std::pair<runtime::Sender<ToolLabel>, runtime::Receiver<ToolLabel>> label_ends_ = runtime::channel<ToolLabel>(32);
  std::pair<runtime::Sender<ToolBatchResult>, runtime::Receiver<ToolBatchResult>> result_ends_ =
      runtime::channel<ToolBatchResult>(8);
};

TEST_F(ToolRunnerTest, TheAgentOnlyToolsAnswerThemselves) {
  auto only_noise = run(inputs({entry("ignore_audio")}));
  EXPECT_TRUE(only_noise.result.listen_next);
  EXPECT_EQ(only_noise.result.ignored_audio, 1u);
  EXPECT_EQ(only_noise.result.generation, 7u);
  EXPECT_EQ(only_noise.result.responses.at(0),
            nlohmann::json({{"id", "id-ignore_audio"},
                            {"name", "ignore_audio"},
                            {"response", {{"status", "ok"}, {"message", "Say nothing and keep listening."}}}}));

  auto mixed = run(inputs({entry("ignore_audio"), entry("end_conversation")}));
  EXPECT_FALSE(mixed.result.listen_next);
  EXPECT_TRUE(mixed.result.end_requested);
  EXPECT_EQ(mixed.result.responses.at(1)["response"], nlohmann::json({{"status", "ok"}}));
  ASSERT_EQ(mixed.labels.size(), 2u);
  EXPECT_EQ(mixed.labels[1].label, "Label end_conversation");
}

TEST_F(ToolRunnerTest, WithoutAScreenshotTheLastResponseCarriesTheNote) {
  auto look_first = run(inputs({entry("look_at_screen"), entry("click", {{"x", 10}, {"y", 10}})}));
  EXPECT_EQ(screen_->captures(), (std::vector<std::uint32_t>{kCaptureLimit}));
  EXPECT_FALSE(look_first.result.screenshot);
  EXPECT_EQ(look_first.result.responses.at(0)["response"], nlohmann::json({{"status", "ok"}}));
  EXPECT_EQ(look_first.result.responses.at(1)["response"]["screen"], std::string(tool_dispatch::kNoScreenshotNote));

  auto look_last = run(inputs({entry("click", {{"x", 10}, {"y", 10}}), entry("look_at_screen")}));
  const auto& look = look_last.result.responses.at(1)["response"];
  EXPECT_EQ(look["screen"], std::string(tool_dispatch::kNoScreenshotNote));
  EXPECT_EQ(look["status"], "error");
  EXPECT_EQ(screen_->captures().size(), 2u) << "one capture per batch";
}

TEST_F(ToolRunnerTest, WhileNarratingScreenAndNarratedToolsAreRefusedSilently) {
  auto in = inputs({entry("look_at_screen"), entry("animations_animate"), entry("ignore_audio")});
  in.narration_pending = true;
  auto delivered = run(std::move(in));
  for (int i : {0, 1}) {
    const auto& refused = delivered.result.responses.at(i);
    EXPECT_EQ(refused["scheduling"], "SILENT");
    EXPECT_EQ(refused["response"]["message"], std::string(kNarrationRefusal));
  }
  EXPECT_FALSE(delivered.result.responses.at(2).contains("scheduling"));
  EXPECT_TRUE(screen_->captures().empty()) << "a refused look asks for no screenshot";
  EXPECT_EQ(delivered.labels.size(), 3u) << "refused calls still show their label";
}

TEST_F(ToolRunnerTest, OrdinaryCallsReachTheLoadedExtensionsFirst) {
  auto host = std::make_shared<testing::RecordingExtensions>(std::set<std::string>{"echo_say", "recall"});
  auto in = inputs({entry("echo_say", {{"text", "hi"}}), entry("recall", {{"query", "tea"}}), entry("zanvel_guide")});
  in.deps.extensions = host;
  auto delivered = run(std::move(in));
  ASSERT_EQ(delivered.result.responses.size(), 3u);
  EXPECT_EQ(delivered.result.responses[0]["response"],
            nlohmann::json({{"arguments", {{"text", "hi"}}}, {"extension", "echo_say"}, {"status", "ok"}}));
  EXPECT_EQ(delivered.result.responses[1]["response"]["extension"], "recall");
  EXPECT_FALSE(delivered.result.responses[2]["response"].contains("extension"));
  const auto calls = host->calls();
  ASSERT_EQ(calls.size(), 3u) << "every ordinary call is offered to the extensions";
  EXPECT_EQ(calls[2].name, "zanvel_guide");
}

TEST(NarrationRefusal, BlocksOnlyScreenAndNarratedToolsWhileNarrating) {
  const std::set<std::string> narrated = {"animations_animate"};
  struct Case {
    std::string name;
    bool narrating;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"look_at_screen", false, false}, {"animations_animate", false, false}, {"list_open", true, true},
      {"show_screen", true, true},      {"look_at_screen", true, true},       {"animations_animate", true, true},
      {"remember", true, false},        {"web_search", true, false},          {"animations_animate2", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narration_refusal(c.name, c.narrating, narrated).has_value(), c.refused) << c.name << c.narrating;
  }
}

TEST_F(ToolRunnerTest, WebSearchQueriesAreCollectedOnlyAsStrings) {
  auto in = inputs({entry("web_search", {{"query", 42}}), entry("web_search", {{"query", ""}}),
                    entry("web_search", {{"query", "rain"}})});
  in.narration_pending = true;
  auto delivered = run(std::move(in));
  EXPECT_EQ(delivered.result.web_searches, (std::vector<std::string>{"", "rain"}));
}

TEST_F(ToolRunnerTest, TheScreenshotWaitsForHerToStopUnlessTextOnly) {
  screen_->answer(screen::Bytes{0xFF, 0xD8, 0xFF});
  audio_->playing = true;
  auto text_only = inputs({entry("look_at_screen")});
  text_only.text_only = true;
  auto at_once = run(std::move(text_only));
  ASSERT_TRUE(at_once.result.screenshot);
  EXPECT_EQ(at_once.result.images, 1u);

  auto task = runtime::spawn(*runtime_, run_batch(inputs({entry("look_at_screen")})));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_FALSE(result_ends_.second.try_recv()) << "held while she speaks";
  audio_->playing = false;
  speech_stop_->notify_waiters();
  ASSERT_TRUE(runtime::testing::eventually([&] { return task.is_finished(); }));
  auto held = result_ends_.second.try_recv();
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->screenshot);
}

}  // namespace
}  // namespace zanvel::agent::tool_runner
