// The "capture" self-test: redaction of captured text, the merging of repeated sightings, the
// full-text search over snapshots and the day summary, on synthetic sightings of two fixture
// windows in a scratch home. No window or desktop is involved.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/capture/store.h"
#include "core/chronicle/chronicle.h"
#include "core/selftest/context.h"

namespace zanvel::capture::selftest {

inline constexpr std::string_view kFixturePrefix = "Zanvel Capture Fixture";
// What the fixture editor window shows.
inline constexpr std::string_view kFixtureText =
    "Capture verification with synthetic activity.\nTODO: Audit the fixture snapshots tomorrow.\n"
    "I committed to sending the capture verification report Zanvel.";

// Replies with the fixture summary when the day's activity names the fixture.
class FixtureSummaryModel final : public chronicle::ChronicleModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(
      std::string model, std::string system, std::string user, std::chrono::milliseconds timeout) override;
};

// Prints this run's snapshot rows (titles starting with `fixture_name`) and whether they span
// two apps with a repeated sighting.
bool check_snapshots(ActivityStore& store, std::string_view fixture_name);

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::capture::selftest
