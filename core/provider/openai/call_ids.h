// Ids for tool calls and results of a request history that lack their own. A call without an id
// is named prefix + n + "_" + name (n counts every call of the request from 1); a result without
// an id takes the id of the oldest unanswered call of the same name, or prefix + name when there
// is none, so results stay paired with their calls. One per translation; not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace zanvel::provider {

class CallPairing {
 public:
  explicit CallPairing(std::string prefix) : prefix_(std::move(prefix)) {}

  // The id of a call (a functionCall value); counts it and marks it unanswered.
  std::string call_id(const nlohmann::json& call);

  // The id for a result (a functionResponse value); marks the call it answers as answered.
  std::string result_id(const nlohmann::json& result);

 private:
  std::string prefix_;
  std::uint64_t calls_seen_ = 0;
  std::map<std::string, std::deque<std::string>> unanswered_;
};

// The "name" of a call or result when it is a string, else the empty text.
std::string call_name(const nlohmann::json& value);

}  // namespace zanvel::provider
