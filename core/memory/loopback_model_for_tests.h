// Test support for the provider-backed model ports: a loopback one-shot model server, a provider
// store pointing at it, the reply body of a model that wrote a text, and the request bodies the
// server saw. For tests only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/scripted_model_for_tests.h"
#include "core/provider/openai_test_server.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::testing {

// The one-shot reply body of a model that wrote `text`.
inline provider::testing::ScriptedReply json_reply(const std::string& text) {
  return {200, chat::testing::reply_chunk({{{"text", text}}}).dump(), 0, "application/json"};
}

class LoopbackModelFixture : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    server_ = std::make_unique<provider::testing::MockService>();
  }
  void TearDown() override {
    server_.reset();
    RuntimeFixture::TearDown();
  }
  std::shared_ptr<provider::Provider> provider_at(const std::string& base) {
    return chat::testing::provider_for(scratch_.path(), base, *runtime_);
  }
  std::vector<nlohmann::json> bodies() {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : server_->requests()) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
    return bodies;
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<provider::testing::MockService> server_;
};

}  // namespace zanvel::memory::testing
