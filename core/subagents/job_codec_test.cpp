#include "core/subagents/job_codec.h"

#include <gtest/gtest.h>

namespace zanvel::subagents::jobs {
namespace {

constexpr const char* kMinimal =
    R"({"id":"j1","title":"T","agent":"vek","stage":"working","goal":"G","folder":"/p","lastAsk":"G"})";

Job full_job() {
  Job job;
  job.id = "j1";
  job.title = "Fix \"scroll\" — é";
  job.agent = "casual";
  job.stage = JobStage::Question;
  job.summary = "s";
  job.questions = {{"q1", "Fix", "Which fix?", {{"Visible only", "a"}, {"Cache", ""}}, true}};
  job.thread_id = "t1";
  job.run_id = "r1";
  job.request_id = "req-1";
  job.approval = true;
  job.goal = "G";
  job.folder = "/p";
  job.last_ask = "L";
  job.runner = "ext";
  job.read = false;
  return job;
}

TEST(JobCodec, WritesCompactFileWithAllMembersInOrder) {
  EXPECT_EQ(*to_json({}), "[]");
  Job job;
  job.id = "j1";
  job.title = "T";
  job.agent = "vek";
  job.goal = "G";
  job.folder = "/p";
  job.last_ask = "G";
  EXPECT_EQ(*to_json({job}),
            R"([{"id":"j1","title":"T","agent":"vek","stage":"working","summary":"","questions":[],"threadID":"",)"
            R"("runID":null,"requestID":"","approval":false,"goal":"G","folder":"/p","lastAsk":"G","runner":null,)"
            R"("read":null}])");
}

TEST(JobCodec, RoundTripKeepsEveryFieldAndWritesUtf8AsIs) {
  auto bytes = to_json({full_job(), full_job()});
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("— é"), std::string::npos);
  EXPECT_NE(bytes->find(R"("multi_select":true)"), std::string::npos);
  auto back = from_json(*bytes);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], full_job());
}

TEST(JobCodec, EncodingFailsOnTextThatIsNotUtf8) {
  Job job = full_job();
  job.title = "bad \xff";
  EXPECT_FALSE(to_json({job}));
}

TEST(JobCodec, MissingOptionalMembersTakeTheirDefaults) {
  auto jobs = from_json(std::string("[") + kMinimal + "]");
  ASSERT_TRUE(jobs) << jobs.error();
  const Job& job = jobs->front();
  EXPECT_EQ(job.thread_id, "");
  EXPECT_FALSE(job.run_id);
  EXPECT_EQ(job.request_id, "");
  EXPECT_FALSE(job.approval);
  EXPECT_TRUE(job.questions.empty());
  EXPECT_FALSE(job.runner);
  EXPECT_FALSE(job.read);
}

struct ReadCase {
  const char* name;
  std::string text;
  bool reads;
};

class JobFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JobFileReading, ReadsWholeOrNotAtAll) {
  auto jobs = from_json(GetParam().text);
  EXPECT_EQ(jobs.has_value(), GetParam().reads) << (jobs ? std::string("read") : jobs.error());
}

const std::string kArray13 = R"(["j1","T","vek","result","s",[],"t1",null,"",false,"G","/p","G"])";

INSTANTIATE_TEST_SUITE_P(
    Cases, JobFileReading,
    ::testing::Values(
        ReadCase{"empty_list", " \t\r\n[] \n", true},
        ReadCase{"top_level_object", kMinimal, false},
        ReadCase{"text_after_array", std::string("[") + kMinimal + "] x", false},
        ReadCase{"missing_last_ask",
                 R"([{"id":"j1","title":"T","agent":"vek","stage":"working","goal":"G","folder":"/p"}])", false},
        ReadCase{"unknown_member_skipped",
                 std::string("[") + std::string(kMinimal).insert(1, R"("thread_id":{"x":[1]},)") + "]", true},
        ReadCase{"repeated_key", std::string("[") + std::string(kMinimal).insert(1, R"("id":"j0",)") + "]", false},
        ReadCase{"stage_object", R"([{"id":"j1","title":"T","agent":"vek","stage":{"result":null},"goal":"G",)"
                                 R"("folder":"/p","lastAsk":"G"}])",
                 true},
        ReadCase{"stage_object_with_value", R"([{"id":"j1","title":"T","agent":"vek","stage":{"result":1},)"
                                            R"("goal":"G","folder":"/p","lastAsk":"G"}])",
                 false},
        ReadCase{"stage_done", R"([{"id":"j1","title":"T","agent":"vek","stage":"done","goal":"G","folder":"/p",)"
                               R"("lastAsk":"G"}])",
                 false},
        ReadCase{"array_of_thirteen", "[" + kArray13 + "]", true},
        ReadCase{"array_of_fifteen", "[" + kArray13.substr(0, kArray13.size() - 1) + R"(,"ext",true]])", true},
        ReadCase{"array_of_twelve", R"([["j1","T","vek","result","s",[],"t1",null,"",false,"G","/p"]])", false},
        ReadCase{"array_of_sixteen", "[" + kArray13.substr(0, kArray13.size() - 1) + R"(,null,null,1]])", false},
        ReadCase{"approval_not_boolean", std::string("[") + std::string(kMinimal).insert(1, R"("approval":1,)") + "]",
                 false},
        ReadCase{"question_without_header",
                 std::string("[") + std::string(kMinimal).insert(1, R"("questions":[{"id":"q","question":"?"}],)") +
                     "]",
                 false},
        ReadCase{"question_defaults",
                 std::string("[") +
                     std::string(kMinimal).insert(1, R"("questions":[{"id":"q","header":"h","question":"?",)"
                                                     R"("options":[{"label":"A"}]}],)") +
                     "]",
                 true},
        ReadCase{"job_neither_object_nor_array", "[1]", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobCodec, StageObjectAndPositionalFormReadAsTheirJobs) {
  auto jobs = from_json("[" + kArray13 + "]");
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->front().stage, JobStage::Result);
  EXPECT_EQ(jobs->front().thread_id, "t1");
  EXPECT_EQ(jobs->front().last_ask, "G");
}

}  // namespace
}  // namespace zanvel::subagents::jobs
