#include <gtest/gtest.h>

#include "core/chat/scripted_model_for_tests.h"
#include "core/provider/openai_test_server.h"
#include "core/chronicle/chronicle.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chronicle {
namespace {

using chat::testing::reply_chunk;

// The one-shot reply body of a model that wrote `text`.
provider::testing::ScriptedReply json_reply(const std::string& text) {
  return {200, reply_chunk({{{"text", text}}}).dump(), 0, "application/json"};
}

std::vector<nlohmann::json> bodies_of(provider::testing::MockService& server) {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : server.requests()) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
  return bodies;
}

class ProviderChronicleModelTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    server_ = std::make_unique<provider::testing::MockService>();
  }
  void TearDown() override {
    server_.reset();
    RuntimeFixture::TearDown();
  }
  std::expected<nlohmann::json, std::string> generate(const std::string& base) {
    ProviderChronicleModel model(chat::testing::provider_for(scratch_.path(), base, *runtime_));
    return runtime::testing::run_bounded(*runtime_, model.generate(std::string(kChronicleModelId), system_text(),
                                                                   "[{\"app\":\"Editor\"}]",
                                                                   std::chrono::seconds(10)))
        .value();
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<provider::testing::MockService> server_;
};

TEST_F(ProviderChronicleModelTest, SendsOneUserTextWithoutToolsAndReadsTheJsonReply) {
  server_->script({json_reply("```json\n{\"summary\":\"Edited notes.\",\"extra\":1}\n```")});
  const auto reply = generate(server_->base());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["summary"], "Edited notes.");
  const auto bodies = bodies_of(*server_);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(server_->requests()[0].path.find("gemini-3.5-flash-lite"), std::string::npos);
  EXPECT_EQ(bodies[0]["systemInstruction"]["parts"][0]["text"], system_text());
  EXPECT_EQ(bodies[0]["contents"], nlohmann::json::parse(R"([{"role":"user","parts":[{"text":"[{\"app\":\"Editor\"}]"}]}])"));
  EXPECT_FALSE(bodies[0].contains("tools")) << bodies[0].dump();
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
