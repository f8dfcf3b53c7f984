// The activity chronicle: one short summary per finished local day of the activity timeline,
// written into the chronicle table of activity.sqlite. A job runs one pass at a time (the shared
// running flag); the store's lock is taken per statement, never across a model call.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/capture/store.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::chronicle {

inline constexpr std::string_view kChronicleModelId = "gemini-3.5-flash-lite";
inline constexpr std::chrono::seconds kChronicleTimeout{120};

// The chronicle's model: one system text, one user text, a JSON reply or an error text.
class ChronicleModel {
 public:
  virtual ~ChronicleModel() = default;
  virtual boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(
      std::string model, std::string system, std::string user, std::chrono::milliseconds timeout) = 0;
};

// Asks the configured back-end through the provider's tool loop, with no tools and no images.
class ProviderChronicleModel final : public ChronicleModel {
 public:
  explicit ProviderChronicleModel(std::shared_ptr<provider::Provider> provider) : provider_(std::move(provider)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(
      std::string model, std::string system, std::string user, std::chrono::milliseconds timeout) override;

 private:
  std::shared_ptr<provider::Provider> provider_;
};

// The pass over every finished day without a clean summary; in self-test mode today too (its
// row marked dirty). A day whose reply has no usable summary is passed over, the later days
// still get theirs, and the pass then fails with "Chronicle model response had no summary".
boost::asio::awaitable<std::expected<void, std::string>> summarize_days(capture::ActivityStore& store,
                                                                        ChronicleModel& model, double now,
                                                                        bool selftest);

// One pass unless another job holds `running`; true when it finished.
boost::asio::awaitable<bool> run_chronicle_job(capture::ActivityStore& store, ChronicleModel& model,
                                               std::atomic<bool>& running, bool selftest);

// The capture self-test's entry: a job in self-test mode.
boost::asio::awaitable<bool> run_pass(std::atomic<bool>& running, capture::ActivityStore& store, ChronicleModel& model);

// The system text of the day summary.
std::string system_text();

}  // namespace zanvel::chronicle
