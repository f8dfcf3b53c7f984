// The provider-backed draw model against a loopback model server.
#include "core/screen/lessons/provider_draw_model.h"

#include <gtest/gtest.h>

#include "core/memory/loopback_model_for_tests.h"

namespace zanvel::screen::lessons {
namespace {

using memory::testing::json_reply;

class ProviderDrawModelTest : public memory::testing::LoopbackModelFixture {
 protected:
  std::expected<void, std::string> ask(std::vector<std::string>& pieces) {
    ProviderDrawModel model(provider_at(server_->base()), std::chrono::seconds(10));
    auto collect = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
    auto done = runtime::testing::run_bounded(*runtime_, model.stream_program("Draw.", "where is save?", "aGk=", collect));
    EXPECT_TRUE(done) << done.error();
    return done ? *done : std::unexpected(std::string("did not end"));
  }
};

TEST_F(ProviderDrawModelTest, SendsInstructionRequestAndPictureAndHandsTheProgramOver) {
  server_->script({json_reply("ring(500, 500, 60);\n")});
  std::vector<std::string> pieces;
  ASSERT_TRUE(ask(pieces));
  EXPECT_EQ(pieces, std::vector<std::string>{"ring(500, 500, 60);\n"});
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(server_->requests()[0].path.find("gemini-3.8-flash"), std::string::npos);
  EXPECT_EQ(sent[0]["systemInstruction"]["parts"][0]["text"], "Draw.");
  EXPECT_EQ(sent[0]["contents"][0]["parts"][0]["text"], "where is save?");
  EXPECT_EQ(sent[0]["contents"][0]["parts"][1]["inlineData"]["data"], "aGk=");
  EXPECT_EQ(sent[0]["contents"][0]["parts"][1]["inlineData"]["mimeType"], "image/jpeg");
}

TEST_F(ProviderDrawModelTest, AFailedRequestIsTheModelsError) {
  server_->script({{500, R"({"error":{"message":"overloaded"}})", 0, "application/json"}});
  std::vector<std::string> pieces;
  auto done = ask(pieces);
  EXPECT_FALSE(done);
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace zanvel::screen::lessons
