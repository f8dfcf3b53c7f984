// The writer's job on the real field port: the re-read right before typing sees a field the
// user changed meanwhile, and the text goes to the clipboard instead.
#include <gtest/gtest.h>

#include "core/writer/writer_fixture_for_tests.h"
#include "platform/linux/field/clipboard_reader.h"
#include "platform/linux/field/field_window_for_tests.h"

namespace zanvel::platform::field {
namespace {

using nlohmann::json;

class WriterOnFieldPort : public writer::testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    ports_ = testing::field_ports();
    make_service(ports_.port);
  }

  testing::FieldPorts ports_;
};

TEST_F(WriterOnFieldPort, TypesIntoAnUnchangedFieldAndRefusesAChangedOne) {
  struct Case {
    const char* what;
    const char* user_types;  // between the job's read and its write; empty: nothing
    std::string field_after;
    std::optional<std::string> clipboard;
  };
  for (const Case& c : std::vector<Case>{{"unchanged", "", "Plain draft.", std::nullopt},
                                         {"typed into meanwhile", "!", "plain draft!", "Plain draft."}}) {
    auto fixture = testing::editor("Writer Notes", "plain draft");
    ASSERT_TRUE(fixture->ready());
    auto read = testing::field_with_text(*ports_.port, *fixture, "Writer Notes", "plain draft");
    ASSERT_TRUE(read) << c.what;
    model_->set_reply([&](const json&) -> std::expected<json, writer::WriterError> {
      if (*c.user_types != '\0') {
        EXPECT_TRUE(ports_.user_keys->send_unicode(c.user_types));
        EXPECT_TRUE(testing::field_with_text(*ports_.port, *fixture, "Writer Notes", c.field_after));
      }
      return json{{"operation", "replace"}, {"text", "Plain draft."}};
    });
    const writer::JobResult result = run_job(*read);
    if (c.clipboard) {
      EXPECT_EQ((*ClipboardReader::open())->read("UTF8_STRING", std::chrono::seconds(5)), c.clipboard) << c.what;
      EXPECT_EQ(result, writer::JobResult(std::unexpected(
                            writer::WriterError::delivery(std::string(writer::kClipboardInsteadText)))))
          << c.what;
    } else {
      EXPECT_TRUE(result) << c.what;
    }
    auto after = testing::field_with_text(*ports_.port, *fixture, "Writer Notes", c.field_after);
    EXPECT_TRUE(after) << c.what << ": the field holds " << (after ? after->text : "nothing");
  }
}

}  // namespace
}  // namespace zanvel::platform::field
