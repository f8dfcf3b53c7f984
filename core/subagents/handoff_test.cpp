#include "core/subagents/handoff.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/subagents/draft.h"
#include "core/subagents/finish.h"
#include "core/subagents/selftest_mock.h"
#include "core/subagents/serve.h"
#include "core/subagents/watch.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents {
namespace {

namespace fs = std::filesystem;
using handoff::HandOffArgs;

class StillPort final : public ScreenshotPort {
 public:
  explicit StillPort(std::expected<std::string, std::string> image) : image_(std::move(image)) {}
  std::string describe() const override { return "StillPort"; }
  boost::asio::awaitable<std::expected<std::string, std::string>> capture() override { co_return image_; }

 private:
  std::expected<std::string, std::string> image_;
};

class HandOffTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    registry_ = jobs::store_at(home_.path(), nullptr, *runtime_);
    project_ = home_.folder("work/app");
    mock_ = selftest_mock::new_state(project_.string());
    registry_->set_desk_override(selftest_mock::mock_desk(mock_));
    registry_->set_observer(observer_);
    registry_->set_projects_folder(home_ / "projects");
    registry_->zero_intervals();
  }
  Json hand(HandOffArgs args) {
    auto answer = runtime::testing::run_bounded(*runtime_, handoff::hand_off(std::move(args), registry_));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  HandOffArgs args(std::string goal) {
    HandOffArgs a;
    a.goal = std::move(goal);
    a.folder = project_.string();
    return a;
  }
  void drain() { ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, watch::wait_all(*registry_))); }
  Json serve(Json request) { return *runtime::testing::run_bounded(*runtime_, serve::run(registry_, std::move(request))); }

  util::testing::ScratchDir home_;
  fs::path project_;
  std::shared_ptr<selftest_mock::MockState> mock_;
  std::shared_ptr<Subagents> registry_;
  std::shared_ptr<selftest_mock::RecordingObserver> observer_ = std::make_shared<selftest_mock::RecordingObserver>();
};

TEST_F(HandOffTest, RefusalsNameTheirReason) {
  home_.write("work/file.txt", "x");
  struct Case {
    std::function<void(HandOffArgs&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](HandOffArgs& a) { a.finder_selection = true; },
       "Attaching the file manager's selection is not available on this system yet. Ask which files to attach and "
       "pass their paths in files."},
      {[](HandOffArgs& a) { a.goal = " \n "; }, "Say what the job is."},
      {[](HandOffArgs& a) { a.new_project = ".hidden"; }, ".hidden is not a folder name."},
      {[](HandOffArgs& a) { a.new_project = "a/b"; }, "a/b is not a folder name."},
      {[](HandOffArgs& a) { a.new_project = "x"; a.runner = "ext"; }, "A new project can only be started in Zanvel Agents Chat."},
      {[&](HandOffArgs& a) { a.folder = (home_ / "missing").string(); },
       "No project folder at " + (home_ / "missing").string() + ". Ask the user which project this is for."},
      {[&](HandOffArgs& a) { a.files = {" ", (home_ / "work").string(), (home_ / "nope").string()}; },
       (home_ / "work").string() + " is a folder; attach files, not folders."},
      {[&](HandOffArgs& a) { a.files = {(home_ / "work/file.txt").string(), (home_ / "nope").string()}; },
       "No file at " + (home_ / "nope").string() + "."},
      {[](HandOffArgs& a) { a.agent = "Casual"; }, "No agent named Casual in Zanvel Agents Chat. Available: casual, pi, vek."},
      {[](HandOffArgs& a) { a.agent = "vek"; },
       "vek has no default model in Zanvel Agents Chat. Leave the agent out to use Zanvel Agents Chat's own default."},
  };
  for (const auto& c : cases) {
    HandOffArgs a = args("Fix the scroll");
    c.change(a);
    EXPECT_EQ(hand(a), Json({{"error", c.error}}));
  }
  EXPECT_TRUE(jobs::snapshot(*registry_).empty());
  EXPECT_EQ(selftest_mock::calls_text(*mock_).find("thread start"), std::string::npos);
}

TEST_F(HandOffTest, CasualWinsOverANamedAgentAndTheThreadIsRecorded) {
  HandOffArgs a = args("-rf is not an option");
  a.casual = true;
  a.agent = "pi";
  Json answer = hand(a);
  EXPECT_EQ(answer, Json({{"started", true}, {"message", std::string(handoff::kStartedMessage)}}));
  auto jobs = jobs::snapshot(*registry_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].agent, "casual");
  EXPECT_EQ(jobs[0].thread_id, "t1");
  EXPECT_EQ(jobs[0].id.size(), 36u);
  const std::string calls = selftest_mock::calls_text(*mock_);
  EXPECT_NE(calls.find("project add " + project_.string()), std::string::npos);
  EXPECT_NE(calls.find("thread start --title=-rf is not an option --generate-title --provider=casual "
                       "--model=default --json -- " + project_.string() + " -rf is not an option"),
            std::string::npos)
      << calls;
}

TEST_F(HandOffTest, TitlesAreCutAtSixtyCharacters) {
  const std::string sixty(60, 'g');
  EXPECT_EQ(handoff::job_title(sixty), sixty);
  std::string cut(57, 'g');
  cut += "\u2026";
  EXPECT_EQ(handoff::job_title(sixty + "h"), cut);
}

TEST_F(HandOffTest, FolderOutsideTheGuardMustBeAnAppProject) {
  util::testing::ScratchDir outside;
  auto guard = std::make_shared<files::HomeGuard>(files::HomeGuard::for_home(home_.path()));
  HandOffArgs a = args("Fix it");
  a.folder = outside.path().string();
  a.folder_guard = guard;
  EXPECT_TRUE(hand(a).contains("error"));
  mock_->picked_path = outside.path().string();
  EXPECT_EQ(hand(a)["started"], true);
  a.folder = project_.string();
  EXPECT_EQ(hand(a)["started"], true);
}

TEST_F(HandOffTest, NewProjectGetsGitAndARefusalTheSecondTime) {
  HandOffArgs a = args("Start it");
  a.folder = "";
  a.new_project = "fresh app";
  EXPECT_EQ(hand(a)["started"], true);
  EXPECT_TRUE(fs::exists(home_ / "projects/fresh app/.git"));
  EXPECT_EQ(hand(a), Json({{"error", (home_ / "projects/fresh app").string() + " already exists."}}));
}

TEST_F(HandOffTest, AppThatCannotOpenLeavesNoJob) {
  mock_->down = true;
  HandOffArgs a = args("Fix");
  ZanvelAgents desk = selftest_mock::mock_desk(mock_);
  desk.launch = {};
  registry_->set_desk_override(desk);
  EXPECT_EQ(hand(a), Json({{"error", "Zanvel Agents Chat did not start. Its folder is set in the dashboard under Connections."}}));
  EXPECT_TRUE(jobs::snapshot(*registry_).empty());
}

TEST_F(HandOffTest, DraftOpensTheWindowWithTheLinkAndRecordsNoJob) {
  registry_->set_screenshot(std::make_shared<StillPort>(std::string("\x89PNG\r\n\x1a\nrest")));
  HandOffArgs a = args("Fix & ship");
  a.draft = true;
  a.screenshot = true;
  EXPECT_EQ(hand(a)["drafted"], true);
  EXPECT_TRUE(jobs::snapshot(*registry_).empty());
  auto saved = util::testing::names_in(home_ / "handoff-attachments", "zanvel-handoff-");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved.begin()->ends_with(".png"));
  const std::string calls = selftest_mock::calls_text(*mock_);
  EXPECT_EQ(calls.find("launch zanvel-chat://new?prompt=Fix%20%26%20ship&project="), 0u) << calls;
  EXPECT_NE(calls.find("&provider=vek&attach="), std::string::npos);
}

TEST_F(HandOffTest, AttachmentsPutTheScreenshotFirstOrLeaveItOut) {
  struct Case {
    std::shared_ptr<ScreenshotPort> port;
    std::size_t entries;
    std::string extension;
  };
  const std::vector<Case> cases = {
      {nullptr, 1, ""},
      {std::make_shared<StillPort>(std::unexpected(std::string("screen capture unavailable"))), 1, ""},
      {std::make_shared<StillPort>(std::string()), 1, ""},
      {std::make_shared<StillPort>(std::string("\x89PNG\r\n")), 2, ".jpg"},
      {std::make_shared<StillPort>(std::string("\xff\xd8\xff jpeg")), 2, ".jpg"},
  };
  for (const auto& c : cases) {
    registry_->set_screenshot(c.port);
    auto list = runtime::testing::run_bounded(
        *runtime_, draft::prepare_attachments({"/a.txt"}, *registry_, "n", true));
    ASSERT_EQ(list->size(), c.entries);
    EXPECT_EQ(list->back(), "/a.txt");
    if (c.entries == 2) {
      EXPECT_TRUE(list->front().ends_with(c.extension)) << list->front();
    }
  }
}

TEST_F(HandOffTest, QuestionAnswerResultThenFollowUpFails) {
  registry_->set_summarizer(std::make_shared<selftest_mock::ScriptedSummarizer>(
      std::make_shared<std::vector<bool>>(), std::make_shared<std::mutex>(), [this] {
        return selftest_mock::prompt_showing(*registry_);
      }));
  ASSERT_EQ(hand(args("Fix the scroll"))["started"], true);
  drain();
  auto job = jobs::snapshot(*registry_).at(0);
  ASSERT_EQ(job.stage, JobStage::Question);
  EXPECT_EQ(job.request_id, "req-1");
  EXPECT_EQ(registry::head(*registry_, job.id)->prompts.at(0).preview, "Which fix?");

  Json answered = serve(Json{{"op", "answer"}, {"id", job.id}, {"answers", Json::array({Json{{"selected", {"Cache"}}}})}});
  EXPECT_EQ(answered, Json({{"answered", true}}));
  drain();
  EXPECT_NE(selftest_mock::calls_text(*mock_).find(R"(thread answer t1 --request req-1 --answers {"q1":"Cache"})"),
            std::string::npos);
  job = jobs::snapshot(*registry_).at(0);
  EXPECT_EQ(job.stage, JobStage::Result);
  EXPECT_EQ(job.summary, "S: Fixed the scroll. Tests pass.");

  EXPECT_EQ(serve(Json{{"op", "reply"}, {"id", job.id}, {"text", "  also the header  "}}), Json({{"sent", true}}));
  drain();
  job = jobs::snapshot(*registry_).at(0);
  EXPECT_EQ(job.last_ask, "also the header");
  EXPECT_EQ(job.stage, JobStage::Problem);
  EXPECT_EQ(job.summary, "S: Provider is signed out.");
  ASSERT_EQ(observer_->problems().size(), 1u);
  EXPECT_EQ(observer_->problems()[0], "The hand-off \"Fix the scroll\" failed: Provider is signed out.");
}

TEST_F(HandOffTest, ServeAnswersErrorsInOrder) {
  Job asking;
  asking.id = "q";
  asking.stage = JobStage::Question;
  asking.questions = {{"q1", "H", "?", {}, false}};
  Job working;
  working.id = "w";
  registry_->lock()->jobs = {asking, working};
  const std::pair<Json, std::string> cases[] = {
      {Json{{"op", "bogus"}, {"id", "none"}}, "No hand-off with id none."},
      {Json{{"op", "bogus"}, {"id", "q"}}, "Zanvel has no op called bogus."},
      {Json{{"op", "reply"}, {"id", "q"}, {"text", "   "}}, "Nothing to send."},
      {Json{{"op", "reply"}, {"id", "q"}, {"text", "hi"}}, "It is waiting on a question: answer it first."},
      {Json{{"op", "answer"}, {"id", "w"}}, "This hand-off has no open question."},
      {Json{{"op", "answer"}, {"id", "q"}, {"answers", Json::array({1, "x"})}}, "No answer given."},
      {Json{{"op", "read"}, {"id", "w"}}, "Couldn't read this hand-off's thread."},
  };
  for (const auto& [request, sentence] : cases) EXPECT_EQ(serve(request), Json({{"error", sentence}})) << request;
  // Sending nothing is an error, not "sent" or "answered".
  EXPECT_TRUE(serve(Json{{"op", "reply"}, {"id", "w"}, {"text", "steer"}}).contains("error"));
  EXPECT_TRUE(serve(Json{{"op", "answer"}, {"id", "q"}, {"answers", Json::array({Json{{"text", "x"}}})}}).contains("error"));
  EXPECT_EQ(serve(Json{{"op", "tasks"}, {"id", "none"}})["tasks"].size(), 2u);
  EXPECT_FALSE(serve(Json{{"op", "tasks"}})["tasks"][1].contains("questions"));
}

TEST(ReplyArgs, AnswersAndDecisions) {
  Job job;
  job.stage = JobStage::Question;
  job.thread_id = "t1";
  job.request_id = "r";
  job.questions = {{"q1", "", "", {}, true}, {"q2", "", "", {}, false}, {"q3", "", "", {}, false}};
  JobReply reply{"", "fallback", {{"q1", {{"A", "B"}, ""}}, {"q2", {{"A", "B"}, ""}}, {"zz", {{}, "ignored"}}}};
  EXPECT_EQ(*reply::reply_args(job, reply),
            (std::vector<std::string>{"answer", "t1", "--request", "r", "--answers",
                                      R"({"q1":["A","B"],"q2":"A","q3":"fallback"})"}));
  job.approval = true;
  const std::pair<AnswerMap, std::string> decisions[] = {
      {{{"decision", {{"Approve"}, ""}}}, "accept"},
      {{{"decision", {{"approve"}, ""}}}, "decline"},
      {{{"decision", {{}, ""}}}, "decline"},
      {{}, "decline"},
  };
  for (const auto& [answers, decision] : decisions) {
    auto args = *reply::reply_args(job, {"", "", answers});
    EXPECT_EQ(args, (std::vector<std::string>{"answer", "t1", "--request", "r", "--decision", decision}));
  }
  auto feedback = *reply::reply_args(job, {"", "no, smaller", {}});
  EXPECT_EQ(feedback.back(), "no, smaller");
  job.stage = JobStage::Result;
  EXPECT_EQ(*reply::reply_args(job, {"", "more", {}}), (std::vector<std::string>{"send", "t1", "more"}));
  EXPECT_FALSE(reply::reply_args(job, {"", "", {}}));
  job.stage = JobStage::Working;
  EXPECT_FALSE(reply::reply_args(job, {"", "more", {}}));
}

TEST(CollectAnswers, FirstQuestionTakesUnnamedAnswersAndLaterOnesWin) {
  std::vector<PromptQuestion> questions = {{"q1", "", "", {}, false}, {"q2", "", "", {}, false}};
  Json request{{"answers", Json::array({Json{{"selected", {"A", 3}}}, Json{{"question_id", "q2"}, {"text", "t"}},
                                        Json{{"question_id", "q2"}, {"text", "u"}}, 7})}};
  auto answers = serve::collect_answers(questions, request);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers["q1"].selected, (std::vector<std::string>{"A"}));
  EXPECT_EQ(answers["q2"].text, "u");
}

TEST_F(HandOffTest, ReadLimitsAreClamped) {
  Job job;
  job.id = "r";
  job.stage = JobStage::Result;
  job.thread_id = "t1";
  registry_->lock()->jobs = {job};
  const std::pair<Json, const char*> cases[] = {{0, "2"}, {1, "2"}, {50, "20"}, {-3, "6"}, {2.5, "6"}, {"7", "6"}, {8, "8"}};
  for (const auto& [limit, count] : cases) {
    selftest_mock::clear_calls(*mock_);
    serve(Json{{"op", "read"}, {"id", "r"}, {"limit", limit}});
    EXPECT_EQ(selftest_mock::calls_text(*mock_), std::string("thread show t1 --messages ") + count + " --json") << limit;
  }
}

TEST_F(HandOffTest, FinishingTextsAndTheLateSummary) {
  Job job;
  job.id = "f";
  job.title = "T";
  registry_->lock()->jobs = {job};
  auto finish_with = [&](desk::ThreadReading reading) {
    EXPECT_TRUE(runtime::testing::run_bounded(*runtime_, finish::finish(registry_, "f", std::move(reading))));
    return jobs::snapshot(*registry_).at(0);
  };
  desk::ThreadReading cancelled;
  cancelled.state = "cancelled";
  EXPECT_EQ(finish_with(cancelled).summary, "The agent stopped (cancelled).");
  desk::ThreadReading long_error;
  long_error.state = "failed";
  long_error.error = std::string(500, 'e');
  EXPECT_EQ(finish_with(long_error).summary, std::string(360, 'e'));
  desk::ThreadReading waiting;
  waiting.state = "waiting";
  waiting.questions = {{"a", "", "One?", {}, false}, {"b", "", "Two?", {}, false}};
  auto asked = finish_with(waiting);
  EXPECT_EQ(asked.stage, JobStage::Question);
  EXPECT_EQ(asked.summary, "");
  desk::ThreadReading done;
  done.state = "completed";
  done.text = "For you: shipped\nNow: nothing";
  auto result = finish_with(done);
  EXPECT_EQ(result.summary, "shipped");
  EXPECT_FALSE(result.read);
}

}  // namespace
}  // namespace zanvel::subagents
