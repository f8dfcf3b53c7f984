#include <gtest/gtest.h>

#include "core/memory/model.h"
#include "core/memory/loopback_model_for_tests.h"

namespace zanvel::memory {
namespace {

using testing::json_reply;

class VertexModelTest : public testing::LoopbackModelFixture {
 protected:
  std::expected<nlohmann::json, MemoryError> generate(std::shared_ptr<provider::Provider> provider) {
    VertexModel model(std::move(provider), std::chrono::seconds(10));
    return runtime::testing::run_bounded(
               *runtime_, model.generate(std::string(kMemoryModel), model::build_request("Sort notes.", "I like tea.")))
        .value();
  }
};

TEST_F(VertexModelTest, SendsTheRequestAndTheReplyParsesToTheModelsObject) {
  server_->script({json_reply("Here: {\"memories\":[\"tea\"]}")});
  const auto reply = generate(provider_at(server_->base()));
  ASSERT_TRUE(reply) << reply.error().message();
  const auto parsed = model::parse_reply(kMemoryModel, *reply);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(*parsed, nlohmann::json::parse(R"({"memories":["tea"]})"));
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(server_->requests()[0].path.find("gemini-3.5-flash-lite"), std::string::npos);
  EXPECT_EQ(sent[0]["systemInstruction"]["parts"][0]["text"], "Sort notes.");
  EXPECT_EQ(sent[0]["contents"], nlohmann::json::parse(R"([{"role":"user","parts":[{"text":"I like tea."}]}])"));
  EXPECT_EQ(sent[0]["generationConfig"]["responseMimeType"], "application/json");
}

TEST_F(VertexModelTest, NamesTheModelTheChosenBackEndIsAsked) {
  auto provider = provider_at(server_->base());
  VertexModel model(provider);
  EXPECT_EQ(model.model_asked(kMemoryModel), kMemoryModel);
  provider::ProviderSettings custom;
  custom.backend = provider::ProviderBackend::Custom;
  custom.base_url = server_->base();
  custom.chat_model = "qwen-local";
  ASSERT_TRUE(provider->save(custom));
  EXPECT_EQ(model.model_asked(kMemoryModel), "qwen-local");
  custom.fast_model = "qwen-small";
  ASSERT_TRUE(provider->save(custom));
  EXPECT_EQ(model.model_asked(kMemoryModel), "qwen-small");
  EXPECT_EQ(VertexModel(nullptr).model_asked(kMemoryModel), kMemoryModel);
}

TEST_F(VertexModelTest, AFailingModelGivesAModelError) {
  server_->script({{500, R"({"error":{"code":500,"message":"overloaded"}})", 0, "application/json"}});
  const auto status = generate(provider_at(server_->base()));
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().message().starts_with("model error: ")) << status.error().message();

  const std::string gone = server_->base();
  server_.reset();  // nothing listens there any more
  const auto refused = generate(provider_at(gone));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("model error: ")) << refused.error().message();

  const auto unset = generate(nullptr);
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().message(), "model error: no model provider is set up");
}

}  // namespace
}  // namespace zanvel::memory
