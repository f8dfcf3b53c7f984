// What the calendar self-tests share: the check line ("<test>: ok <label>"), a settable clock,
// the user's yes (a turn saying "yes" one second on, then one more second), and their start:
// London time, the clock, the voice turns and the secret store, and the service over them.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "core/agent/shared_services.h"
#include "core/calendar/context.h"
#include "core/calendar/event_time.h"
#include "core/http/client.h"
#include "core/secrets/secret_store.h"

namespace zanvel::calendar::selftest {

class Checks {
 public:
  explicit Checks(std::string_view test) : test_(test) {}
  void check(bool passed, std::string_view label) {
    std::printf("%s: %s %.*s\n", test_.c_str(), passed ? "ok" : "FAILED", int(label.size()), label.data());
    std::fflush(stdout);
    ok_ = ok_ && passed;
  }
  bool ok() const { return ok_; }

 private:
  std::string test_;
  bool ok_ = true;
};

struct ManualClock {
  std::mutex mutex;
  std::chrono::system_clock::time_point now;

  std::chrono::system_clock::time_point advance(std::chrono::seconds by) {
    const std::lock_guard lock(mutex);
    now += by;
    return now;
  }
  Clock reader(std::shared_ptr<ManualClock> self) const {
    return [self] {
      const std::lock_guard lock(self->mutex);
      return self->now;
    };
  }
};

// The voice conversation's turn cell, the user not having spoken yet (at the epoch).
inline std::shared_ptr<agent::CalendarTimeCell> voice_turns() {
  auto turns = std::make_shared<agent::CalendarTimeCell>();
  turns->record({std::chrono::system_clock::time_point{}, "", std::string(agent::kVoiceConversation)});
  return turns;
}

inline void user_says_yes(ManualClock& clock, agent::CalendarTimeCell& turns) {
  turns.record({clock.advance(std::chrono::seconds(1)), "yes", std::string(agent::kVoiceConversation)});
  clock.advance(std::chrono::seconds(1));
}

struct Start {
  proactive::time::Zone zone = nullptr;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<agent::CalendarTimeCell> turns;
  std::shared_ptr<secrets::SecretStore> store;
};

// London time with the clock at `rfc3339`; none when either does not read.
inline std::optional<Start> start_at(std::string_view rfc3339, const std::filesystem::path& home) {
  const auto zone = event::known_zone("Europe/London");
  const auto start = event::parse_rfc3339(rfc3339);
  if (!zone || !start) return std::nullopt;
  auto clock = std::make_shared<ManualClock>();
  clock->now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*start);
  return Start{*zone, std::move(clock), voice_turns(), secrets::SecretStore::open(home, secrets::StoreMode::Selftest)};
}

// One signed-in account of `domain`, its client "client".
inline void seed_account(secrets::SecretStore& store, const std::string& account, const std::string& domain,
                         const std::string& refresh) {
  (void)store.set(secret_name(kClientIdPrefix, domain), "client");
  (void)store.set(kClientDomainsKey, domain);
  (void)store.set(secret_name(kRefreshPrefix, account), refresh);
  (void)store.set(kAccountsKey, account);
}

// Sets `service` over `endpoints` and the start's parts, its HTTP client on `executor`.
inline void serve_from(CalendarContext& service, const Start& start, GoogleEndpoints endpoints,
                       const boost::asio::any_io_executor& executor) {
  service.endpoints = std::move(endpoints);
  service.secrets = start.store;
  service.last_user_turn = start.turns;
  service.clock = start.clock->reader(start.clock);
  service.http = std::make_shared<zanvel::http::Client>(executor);
  service.time_zone = start.zone;
}

}  // namespace zanvel::calendar::selftest
