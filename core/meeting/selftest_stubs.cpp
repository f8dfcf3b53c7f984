#include "core/meeting/selftest_stubs.h"

namespace zanvel::meeting::selftest_stubs {

boost::asio::awaitable<std::expected<std::string, std::string>> QueuedTranscriber::transcribe(std::vector<float>) {
  std::lock_guard lock(mutex_);
  if (texts_.empty()) co_return std::string();
  std::string front = std::move(texts_.front());
  texts_.pop_front();
  co_return front;
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> CannedNotesModel::complete_json(
    std::string, std::string, std::chrono::seconds, float) {
  co_return reply_;
}

boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> CapturingModel::generate(
    std::string, nlohmann::json request) {
  const nlohmann::json text = request.value(nlohmann::json::json_pointer("/contents/0/parts/0/text"), nlohmann::json());
  {
    std::lock_guard lock(mutex_);
    kept_ = text.is_string() ? text.get<std::string>() : std::string();
  }
  co_return nlohmann::json::parse(R"({"candidates":[{"content":{"parts":[{"text":"{}"}]}}]})");
}

std::string CapturingModel::kept() const {
  std::lock_guard lock(mutex_);
  return kept_;
}

}  // namespace zanvel::meeting::selftest_stubs
