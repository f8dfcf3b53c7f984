// The memory self-tests: "memory" (migration, remembering, search, recall, a dream pass read back
// from disk, linked and surprise recall) on a scratch folder of its own, and "memory-dream" (one
// forced dream pass) on the harness's home folder. Both ask a stub model. Each runs as one task.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/memory/model.h"
#include "core/selftest/context.h"

namespace zanvel::memory::selftest {

// A Gemini reply whose one text part is the action object as compact JSON.
nlohmann::json stub_reply(const nlohmann::json& actions);

// Answers with `actions()` when the request's first user text shows "Inbox (2)", else with {}.
class StubModel final : public MemoryModel {
 public:
  explicit StubModel(std::function<nlohmann::json()> actions) : actions_(std::move(actions)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string model,
                                                                              nlohmann::json request) override;

 private:
  std::function<nlohmann::json()> actions_;
};

boost::asio::awaitable<bool> memory_test(::zanvel::selftest::SelftestContext context);
boost::asio::awaitable<bool> memory_dream_test(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::memory::selftest
