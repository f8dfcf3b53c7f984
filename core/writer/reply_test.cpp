#include "core/writer/reply.h"

#include <gtest/gtest.h>

#include "core/writer/request.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;

WriterJob job_in(WriterScope scope, bool readable = true, std::string text = "Hi there") {
  WriterJob job;
  job.scope = scope;
  job.field.text = readable ? std::move(text) : "";
  job.field.readable = readable;
  return job;
}

TEST(WriterReply, ParseTable) {
  const std::string long_text(100, 'r');
  const std::string question(200, 'q');
  struct Case {
    std::string name;
    json reply;
    WriterJob job;
    bool unfinished;
    bool can_clarify;
    WriterReply expected;
  } cases[] = {
      {"array", json::array(), job_in(WriterScope::Draft), false, true, WriterError::bad_operation()},
      {"string", json("replace"), job_in(WriterScope::Draft), false, true, WriterError::bad_operation()},
      {"no operation", json{{"text", "x"}}, job_in(WriterScope::Draft), false, true, WriterError::bad_operation()},
      {"unknown operation", json{{"operation", "append"}, {"text", "x"}}, job_in(WriterScope::Draft), false, true,
       WriterError::bad_operation()},
      {"none without text", json{{"operation", "none"}}, job_in(WriterScope::Reply), false, true,
       WriterError::nothing_to_write("Nothing here to write.")},
      {"none with a long reason", json{{"operation", "none"}, {"text", long_text}}, job_in(WriterScope::Reply), false,
       true, WriterError::nothing_to_write(std::string(60, 'r'))},
      {"clarify blank", json{{"operation", "clarify"}, {"text", "   "}}, job_in(WriterScope::Reply), false, true,
       WriterError::clarify_limit("Need more detail to write this.")},
      {"clarify long", json{{"operation", "clarify"}, {"text", " " + question + " "}}, job_in(WriterScope::Reply), false,
       true, ClarifyReply{std::string(160, 'q')}},
      {"clarify not allowed", json{{"operation", "clarify"}, {"text", question}}, job_in(WriterScope::Reply), false,
       false, WriterError::clarify_limit(std::string(80, 'q'))},
      {"insert in reply", json{{"operation", "insert"}, {"text", "x"}}, job_in(WriterScope::Reply), false, true,
       WriterError::bad_operation()},
      {"insert in selection", json{{"operation", "insert"}, {"text", "x"}}, job_in(WriterScope::Selection), false, true,
       WriterError::bad_operation()},
      {"insert in ask", json{{"operation", "insert"}, {"text", "x"}}, job_in(WriterScope::Ask), false, true,
       WriterError::bad_operation()},
      {"insert in draft", json{{"operation", "insert"}, {"text", " ok"}}, job_in(WriterScope::Draft), false, true,
       WriteReply{" ok", 0, true}},
      {"insert in edit", json{{"operation", "insert"}, {"text", "ok"}}, job_in(WriterScope::Edit), false, true,
       WriteReply{"ok", 0, true}},
      {"insert unreadable", json{{"operation", "insert"}, {"text", "ok"}, {"typed", "abc"}},
       job_in(WriterScope::Reply, false), false, true, WriteReply{"ok", 0, true}},
      {"replace without text", json{{"operation", "replace"}}, job_in(WriterScope::Draft), false, true,
       WriterError::bad_operation()},
      {"replace with empty text", json{{"operation", "replace"}, {"text", ""}}, job_in(WriterScope::Draft), false, true,
       WriteReply{"", 0, false}},
      {"continuation becomes insert", json{{"operation", "replace"}, {"text", "Hi there, friend"}},
       job_in(WriterScope::Draft), true, true, WriteReply{", friend", 0, true}},
      {"same text stays replace", json{{"operation", "replace"}, {"text", "Hi there"}}, job_in(WriterScope::Draft), true,
       true, WriteReply{"Hi there", 0, false}},
      {"other text stays replace", json{{"operation", "replace"}, {"text", "Hello"}}, job_in(WriterScope::Draft), true,
       true, WriteReply{"Hello", 0, false}},
      {"typed counted", json{{"operation", "replace"}, {"text", "x"}, {"typed", "ab\u00E9cd"}},
       job_in(WriterScope::Reply, false), false, true, WriteReply{"x", 5, false}},
      {"typed as a number", json{{"operation", "replace"}, {"text", "x"}, {"typed", 5}},
       job_in(WriterScope::Reply, false), false, true, WriteReply{"x", 0, false}},
      {"typed ignored when readable", json{{"operation", "replace"}, {"text", "x"}, {"typed", "abc"}},
       job_in(WriterScope::Draft), false, true, WriteReply{"x", 0, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply::parse(c.reply, c.job, c.unfinished, c.can_clarify), c.expected) << c.name;
  }
}

TEST(WriterOutcome, OneLinePerResult) {
  struct Case {
    JobResult result;
    std::string line;
  } cases[] = {
      {Applied{WriterScope::Draft, true, 7}, "writer: pid:7 scope=draft inserted 7 chars (12 ms)"},
      {Applied{WriterScope::Selection, false, 3}, "writer: pid:7 scope=selection replaced 3 chars (12 ms)"},
      {Clarifying{"Formal?", 2}, "writer: pid:7 clarify round 2: Formal? (12 ms)"},
      {Cancelled{}, "writer: cancelled"},
      {std::unexpected(WriterError::empty_reply()), "writer: stopped: Zanvel returned no text. (12 ms)"},
      {std::unexpected(WriterError::model("timed out")), "writer: stopped: timed out (12 ms)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome::line("pid:7", c.result, 12), c.line);
}

TEST(WriterError, TextsAndDebugForms) {
  EXPECT_EQ(WriterError::password_field().message(), "Zanvel doesn\u2019t read password fields.");
  EXPECT_EQ(WriterError::bad_operation().message(), "Zanvel couldn\u2019t prepare a replacement.");
  EXPECT_EQ(WriterError::empty_text().message(), "No text to write.");
  EXPECT_EQ(WriterError::delivery("port gone").message(), "port gone");
  EXPECT_EQ(WriterError::busy().debug(), "Busy");
  EXPECT_EQ(WriterError::speech("no model").debug(), "Speech(no model)");
}

}  // namespace
}  // namespace zanvel::writer
