#include <gtest/gtest.h>

#include "core/agent/agent_fixture_for_tests.h"
#include "core/agent/narration.h"

namespace zanvel::agent {
namespace {

namespace ev = voice::event;
namespace cmd = voice::command;
using testing::AgentFixture;

nlohmann::json narrated_call(const std::string& id) {
  return nlohmann::json{{"id", id}, {"name", "animations_animate"}, {"args", {{"scene", "sunrise"}}}};
}

class NarrationTest : public AgentFixture {
 protected:
  void start_with(std::optional<nlohmann::json> reply) {
    extensions_ = std::make_shared<testing::NarratingExtensions>(std::move(reply));
    spawn();
    session_ = open_ready();
  }
  std::vector<cmd::ToolResponse> responses() const { return session_->sent_of<cmd::ToolResponse>(); }
  bool narration_pending() {
    auto taken = runtime::testing::run_bounded(*runtime_, handle_->snapshot());
    return taken && *taken && taken->value().narration_pending;
  }

  std::shared_ptr<testing::ScriptedLiveSession> session_;
};

TEST_F(NarrationTest, ASummaryIsCuedOnceSheIsSilentAndEndsAfterSheSpokeIt) {
  start_with(nlohmann::json{{"summary", "The sunrise is drawn."}});
  session_->play(ev::Audio{std::string(480, '\x01')});  // she is saying "On it."
  ASSERT_TRUE(wait_phase(AgentPhase::Speaking));
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 1; }));
  const auto start = responses().at(0).responses.at(0);
  EXPECT_EQ(start["scheduling"], "WHEN_IDLE");
  EXPECT_EQ(start["response"]["message"], std::string(narration::kStartMessage));
  settle();
  runtime::testing::settle(*runtime_);
  EXPECT_EQ(responses().size(), 1u) << "no cue while she speaks";
  EXPECT_TRUE(narration_pending());

  session_->play(ev::TurnComplete{});
  ASSERT_TRUE(eventually([&] { return responses().size() == 2; }));
  const auto cue = responses().at(1).responses.at(0);
  EXPECT_EQ(cue["id"], "n1");
  EXPECT_EQ(cue["response"]["say"], "The sunrise is drawn.");
  EXPECT_EQ(cue["response"]["message"], std::string(narration::kDoneMessage));

  session_->play(ev::OutputTranscript{"The sunrise is drawn."});
  session_->play(ev::TurnComplete{});
  EXPECT_TRUE(eventually([&] { return !narration_pending(); }));
}

TEST_F(NarrationTest, ACueSheNeverSpokeIsClearedAtTheNextTurnComplete) {
  start_with(nlohmann::json{{"summary", "Done drawing."}});
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 2; })) << "start, then the cue at once";
  EXPECT_TRUE(narration_pending());
  session_->play(ev::TurnComplete{});
  EXPECT_TRUE(eventually([&] { return !narration_pending(); }));
}

TEST_F(NarrationTest, ProgressShowsAndAResultWithoutSummaryGoesStraightBack) {
  start_with(nlohmann::json{{"frames", 2}});
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 2; }));
  const auto result = responses().at(1).responses.at(0);
  EXPECT_EQ(result["response"]["status"], "ok");
  EXPECT_EQ(result["response"]["frames"], 2);
  EXPECT_EQ(handle_->state().action_text, "") << "emptied when the result arrived";
  EXPECT_FALSE(narration_pending());
}

TEST_F(NarrationTest, AVanishedExtensionAnswersThatItIsGone) {
  start_with(std::nullopt);
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 2; }));
  const auto result = responses().at(1).responses.at(0)["response"];
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["message"], std::string(narration::kMissingExtension));
}

TEST_F(NarrationTest, WithoutDeferredResultsANarratedToolRunsInTheBatch) {
  start_with(nlohmann::json{{"summary", "x"}});
  session_->set_deferred(false);
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 1; }));
  EXPECT_EQ(responses().at(0).responses.at(0)["response"].value("status", ""), "error")
      << "the dispatch knows no such tool";
  EXPECT_FALSE(narration_pending());
}

TEST_F(NarrationTest, PressingTheKeyClearsTheNarration) {
  start_with(nlohmann::json{{"summary", "late"}});
  session_->play(ev::Audio{std::string(480, '\x01')});
  ASSERT_TRUE(wait_phase(AgentPhase::Speaking));
  session_->play(ev::ToolCalls{{narrated_call("n1")}});
  ASSERT_TRUE(eventually([&] { return responses().size() == 1; }));
  send(command::HoldStart{});
  settle();
  EXPECT_FALSE(narration_pending());
  session_->play(ev::TurnComplete{});
  settle();
  runtime::testing::settle(*runtime_);
  EXPECT_EQ(responses().size(), 1u) << "the late result is dropped";
}

TEST(TakeCue, NeedsAPendingResponseAndSilence) {
  PendingNarration pending;
  pending.call_id = "n1";
  pending.tool_name = "animations_animate";
  EXPECT_FALSE(narration::take_cue(pending, false)) << "no response";
  pending.response = nlohmann::json{{"message", "only a message"}};
  EXPECT_FALSE(narration::take_cue(pending, true)) << "she speaks";
  auto cue = narration::take_cue(pending, false);
  ASSERT_TRUE(cue);
  EXPECT_EQ(cue->first, "only a message");
  EXPECT_TRUE(pending.cue_sent);
  EXPECT_FALSE(pending.response);
  EXPECT_FALSE(narration::take_cue(pending, false)) << "cued once";
}

}  // namespace
}  // namespace zanvel::agent
