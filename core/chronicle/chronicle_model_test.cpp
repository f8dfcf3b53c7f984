#include <gtest/gtest.h>

#include "core/chronicle/chronicle.h"
#include "core/memory/loopback_model_for_tests.h"

namespace zanvel::chronicle {
namespace {

using memory::testing::json_reply;

class ProviderChronicleModelTest : public memory::testing::LoopbackModelFixture {
 protected:
  std::expected<nlohmann::json, std::string> generate(const std::string& base) {
    ProviderChronicleModel model(provider_at(base));
    return runtime::testing::run_bounded(*runtime_, model.generate(std::string(kChronicleModelId), system_text(),
                                                                   "[{\"app\":\"Editor\"}]",
                                                                   std::chrono::seconds(10)))
        .value();
  }
};

TEST_F(ProviderChronicleModelTest, SendsOneUserTextWithoutToolsAndReadsTheJsonReply) {
  server_->script({json_reply("```json\n{\"summary\":\"Edited notes.\",\"extra\":1}\n```")});
  const auto reply = generate(server_->base());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["summary"], "Edited notes.");
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(server_->requests()[0].path.find("gemini-3.5-flash-lite"), std::string::npos);
  EXPECT_EQ(sent[0]["systemInstruction"]["parts"][0]["text"], system_text());
  EXPECT_EQ(sent[0]["contents"], nlohmann::json::parse(R"([{"role":"user","parts":[{"text":"[{\"app\":\"Editor\"}]"}]}])"));
  EXPECT_FALSE(sent[0].contains("tools")) << sent[0].dump();
}

TEST_F(ProviderChronicleModelTest, FailuresBecomeReadableMessages) {
  server_->script({json_reply("no JSON here")});
  const auto prose = generate(server_->base());
  ASSERT_FALSE(prose);
  EXPECT_FALSE(prose.error().empty());

  const std::string gone = server_->base();
  server_.reset();  // nothing listens there any more
  const auto refused = generate(gone);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace zanvel::chronicle
