// The two ports the proactive scheduler delivers and writes through: where a delivered message
// goes, and the language model that writes prompt answers and briefs. Implementations say which
// threads may call them.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace zanvel::proactive {

class ProactiveSink {
 public:
  virtual ~ProactiveSink() = default;
  // Called once per delivered message, after it is recorded and saved.
  virtual void deliver(const std::string& text) = 0;
};

// The model's settings for one proactive request.
struct ModelRequest {
  std::string system;
  std::string user;
  std::chrono::seconds timeout{120};
  double temperature = 0;
};

class ProactiveModel {
 public:
  virtual ~ProactiveModel() = default;
  // The model's reply, parsed as JSON, or the reason it failed.
  virtual boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(ModelRequest request) = 0;
};

}  // namespace zanvel::proactive
