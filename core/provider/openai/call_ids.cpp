#include "core/provider/openai/call_ids.h"

#include <algorithm>

#include "core/provider/openai_json.h"

namespace zanvel::provider {

std::string call_name(const nlohmann::json& value) {
  const std::string* name = json_access::string_member(value, "name");
  return name != nullptr ? *name : std::string();
}

std::string CallPairing::call_id(const nlohmann::json& call) {
  calls_seen_ = json_access::saturating_increment(calls_seen_);
  const std::string name = call_name(call);
  const std::string* own = json_access::nonempty_string_member(call, "id");
  std::string id = own != nullptr ? *own : prefix_ + std::to_string(calls_seen_) + "_" + name;
  unanswered_[name].push_back(id);
  return id;
}

std::string CallPairing::result_id(const nlohmann::json& result) {
  const std::string name = call_name(result);
  auto& waiting = unanswered_[name];
  if (const std::string* own = json_access::nonempty_string_member(result, "id")) {
    const auto answered = std::find(waiting.begin(), waiting.end(), *own);
    if (answered != waiting.end()) waiting.erase(answered);
    return *own;
  }
  if (waiting.empty()) return prefix_ + name;
  std::string id = std::move(waiting.front());
  waiting.pop_front();
  return id;
}

}  // namespace zanvel::provider
