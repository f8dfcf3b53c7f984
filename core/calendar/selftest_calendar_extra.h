// The second half of the "google-calendar" self-test: how a found event is described, the
// notify rule for events with guests, questions before renames and deletes, a day of two
// events, the disconnect, the tools with nothing connected and the day link.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/calendar/context.h"
#include "core/calendar/selftest_mock.h"
#include "core/calendar/selftest_support.h"

namespace zanvel::calendar::selftest_calendar_extra {

inline constexpr std::string_view kAccount = "me@example.com";
inline constexpr std::string_view kSamAddress = "sam@example.org";
inline constexpr std::string_view kMeetLink = "https://meet.google.com/abc-defg-hij";

// True when "google-client-domains" names at least one domain.
bool has_google_client(secrets::SecretStore& secrets);

boost::asio::awaitable<void> run(selftest::Checks& checks, CalendarContext& service, const mock::MockGoogle& google,
                                 selftest::ManualClock& clock, agent::CalendarTimeCell& turns);

}  // namespace zanvel::calendar::selftest_calendar_extra
