#include "core/subagents/zoo.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::subagents::zoo {
namespace {

using Json = nlohmann::json;

Json assistant(Json content) { return Json{{"type", "message"}, {"message", {{"role", "assistant"}, {"content", content}}}}; }

std::string lines(std::initializer_list<Json> values, bool final_feed = true) {
  std::string text;
  for (const auto& value : values) text += value.dump() + "\n";
  if (!final_feed) text.pop_back();
  return text;
}

class ZooReader : public ::testing::Test {
 protected:
  agent_bridge::LiveProgress read(const std::string& content) {
    return read_transcript_progress(scratch_.write("t.jsonl", content).string());
  }
  util::testing::ScratchDir scratch_;
};

TEST_F(ZooReader, ToolCallSummaryIsTheOutputAndTheStep) {
  auto record = read(lines({assistant(Json::array({Json{{"type", "toolCall"}, {"name", "eval"},
                                                        {"arguments", {{"summary", "Checking git diff and staging hunks"}}}}}))},
                           false));
  EXPECT_EQ(record.output, "Checking git diff and staging hunks");
  EXPECT_EQ(record.step, "Checking git diff and staging hunks");
  EXPECT_FALSE(record.progress);
}

TEST_F(ZooReader, ProgressComesFromToolResultsOnly) {
  const Json block{{"type", "text"}, {"text", "Now: Run integration checks (Verify)\nOverall: 2/4 done, 2 open."}};
  const Json last = assistant(Json::array({Json{{"type", "toolCall"}, {"name", "x"}, {"arguments", {{"summary", "S"}}}},
                                           Json{{"type", "text"}, {"text", "12/12 checks green so far"}}}));
  auto record = read(lines({Json{{"role", "user"}, {"content", "go"}},
                            Json{{"message", {{"role", "toolResult"}, {"content", Json::array({block})}}}}, last}));
  EXPECT_EQ(record.output, "S\n12/12 checks green so far");
  EXPECT_EQ(record.step, "Run integration checks");
  EXPECT_EQ(record.step_index, 2u);
  EXPECT_EQ(record.total_steps, 4u);
  EXPECT_DOUBLE_EQ(*record.progress, 0.5);
  auto other_role = read(lines({Json{{"message", {{"role", "user"}, {"content", Json::array({block})}}}}, last}));
  EXPECT_FALSE(other_role.progress);
}

TEST_F(ZooReader, TodoListsGiveTheStepCount) {
  auto todos = Json::array({Json{{"status", "completed"}}, Json{{"status", "completed"}},
                            Json{{"status", "in_progress"}, {"activeForm", "Writing the parser"}},
                            Json{{"status", "pending"}}});
  auto record = read(lines({assistant(Json::array({Json{{"type", "tool_use"}, {"name", "TodoWrite"}, {"input", {{"todos", todos}}}}}))}));
  EXPECT_EQ(record.step_index, 2u);
  EXPECT_EQ(record.total_steps, 4u);
  EXPECT_EQ(record.step, "Writing the parser");
}

TEST_F(ZooReader, ReadsOnlyTheLast64KiBAndDropsTheCutLine) {
  const std::string early = lines({assistant("early")});
  const std::string late = lines({assistant("late")});
  std::string whole = early + std::string(65'536 - early.size() - late.size() - 1, 'x') + "\n" + late;
  ASSERT_EQ(whole.size(), 65'536u);
  EXPECT_EQ(read(whole).output, "late");
  // Exactly 64 KiB is read whole: with the late line gone the early one is found.
  std::string exact = early + std::string(65'536 - early.size(), '\n');
  EXPECT_EQ(read(exact).output, "early");
  // One byte more and the first line is cut off.
  EXPECT_EQ(read(exact + "\n").output, "");
}

TEST_F(ZooReader, SkipsNoiseAndScaffoldingOnlyTurns) {
  auto record = read(lines({assistant("real output")}) + "not json\n" +
                     lines({assistant("<system-reminder>only</system-reminder>")}));
  EXPECT_EQ(record.output, "real output");
}

TEST_F(ZooReader, NeverWaitsOnAFifoOrReadsWhatIsNotAFile) {
  const auto fifo = scratch_ / "pipe.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_transcript_progress(fifo.string()), agent_bridge::LiveProgress{});
  EXPECT_EQ(read_transcript_progress(scratch_.path().string()), agent_bridge::LiveProgress{});
  EXPECT_EQ(read_transcript_progress(std::nullopt), agent_bridge::LiveProgress{});
}

TEST(ZooLabels, ToolBlocks) {
  const std::string sixty_five(65, 'c');
  std::string cut(63, 'c');
  cut += "\u2026";
  struct Case {
    Json block;
    std::optional<std::string> label;
  };
  const std::vector<Case> cases = {
      {Json{{"type", "toolCall"}, {"name", "edit"}, {"arguments", {{"path", " src/main.py "}}}}, "Editing main.py"},
      {Json{{"type", "toolCall"}, {"name", "view"}, {"input", {{"path", "src/main.py"}}}}, "view main.py"},
      {Json{{"type", "toolCall"}, {"name", "bash"}, {"arguments", {{"command", "\n  \n" + sixty_five}}}}, cut},
      {Json{{"type", "toolCall"}, {"name", "bash"}, {"arguments", {{"command", std::string(64, 'c')}}}},
       std::string(64, 'c')},
      {Json{{"type", "toolCall"}, {"name", "bash"}, {"arguments", {{"command", " \n "}}}}, "[bash]"},
      {Json{{"type", "tool_use"}, {"name", "t"}, {"arguments", "text"}}, "[t]"},
      {Json{{"type", "tool_use"}, {"name", "t"}, {"arguments", {{"summary", "  "}, {"description", "d"}}}}, "d"},
      {Json{{"type", "text"}, {"text", ""}}, ""},
      {Json{{"type", "tool_result"}, {"content", "x"}}, std::nullopt},
      {Json{{"type", 3}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Json one = Json::array({c.block});
    JsonIterator it = one.cbegin();
    EXPECT_EQ(block_text(it, one.cend()), c.label) << c.block;
  }
}

class ZooMirror : public runtime::testing::RuntimeFixture {};

TEST_F(ZooMirror, StoresChangedRecordsAndKeepsTheLastOutput) {
  util::testing::ScratchDir scratch;
  auto registry = jobs::store_at(scratch.path(), nullptr, *runtime_);
  const auto path = scratch.write("s.jsonl", lines({assistant("first")}));
  ConnectedSession session;
  session.session_id = "s1";
  session.state = "working";
  session.transcript_path = path.string();
  ConnectedSession unread = session;
  unread.session_id = "s2";
  unread.transcript_path = "";
  registry::set_sessions(*registry, {session, unread});
  ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, mirror_sessions(registry)));
  EXPECT_EQ(registry->lock()->live_progress["s1"].output, "first");
  EXPECT_FALSE(registry->lock()->live_progress.contains("s2"));
  EXPECT_EQ(registry::running_jobs(*registry).at(0).latest_output, "first");

  auto todos = Json::array({Json{{"status", "completed"}}, Json{{"status", "pending"}}});
  scratch.write("s.jsonl", lines({assistant(Json::array({Json{{"type", "tool_use"}, {"name", "TodoWrite"},
                                                             {"input", {{"todos", todos}}}}}))}));
  ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, mirror_sessions(registry)));
  auto stored = registry->lock()->live_progress["s1"];
  EXPECT_EQ(stored.total_steps, 2u);
  EXPECT_EQ(stored.output, "[TodoWrite]");
}

// Waits until `holds`, at most 10 s.
bool eventually(const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(ZooMirror, FollowsThePublishedSessionsUntilTheFeedEnds) {
  util::testing::ScratchDir scratch;
  auto registry = jobs::store_at(scratch.path(), nullptr, *runtime_);
  const auto path = scratch.write("s.jsonl", lines({assistant("compiling the parser")}));
  ConnectedSession session;
  session.session_id = "s1";
  session.state = "working";
  session.transcript_path = path.string();
  ConnectedSession idle = session;
  idle.session_id = "s2";
  idle.state = "idle";
  auto [sender, feed] = runtime::watch<std::vector<ConnectedSession>>({});
  auto follower = runtime::spawn(*runtime_, follow_sessions(registry, std::move(feed)));
  auto output_of = [&](std::size_t index) {
    auto rows = registry::running_jobs(*registry);
    return rows.size() > index ? rows[index].latest_output : std::string("<none>");
  };

  sender.send({session, idle});
  ASSERT_TRUE(eventually([&] { return output_of(0) == "compiling the parser"; })) << output_of(0);
  EXPECT_EQ(registry::running_jobs(*registry).size(), 1u) << "only working sessions are listed";

  // The transcript grew; the same list published again mirrors it.
  scratch.write("s.jsonl", lines({assistant("compiling the parser"), assistant("all 40 tests pass")}));
  sender.send({session, idle});
  ASSERT_TRUE(eventually([&] { return output_of(0) == "all 40 tests pass"; })) << output_of(0);

  sender.send({});
  ASSERT_TRUE(eventually([&] { return registry::running_jobs(*registry).empty(); }));
  EXPECT_FALSE(registry->lock()->live_progress.contains("s1"));

  { auto dropped = std::move(sender); }
  auto joined = runtime::testing::run_bounded(*runtime_, follower.join());
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_TRUE(*joined) << "the follower ends with its feed";
}

}  // namespace
}  // namespace zanvel::subagents::zoo
