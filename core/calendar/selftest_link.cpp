#include "core/calendar/selftest_link.h"

#include "core/calendar/create.h"
#include "core/calendar/event_time.h"
#include "core/calendar/selftest_support.h"

namespace zanvel::calendar::selftest_link {
namespace {

using Json = nlohmann::json;

const std::string kAccount = "me@first.example";
const std::string kEventForm = "https://calendar.google.com/calendar/r/eventedit?authuser=me%40first.example&";

Json base() {
  return Json{{"title", "Intro: Vessa + Joralt"},
              {"start", "2026-12-07T15:00"},
              {"guests", "Joralt@First.example, second@second.example"},
              {"account", kAccount}};
}

Json with(Json args, const char* key, Json value) {
  args[key] = std::move(value);
  return args;
}

std::string link_of(const Json& reply) {
  return reply.is_object() && reply.contains("url") && reply["url"].is_string() ? reply["url"].get<std::string>()
                                                                                : std::string();
}

bool refused(const Json& reply) { return reply.is_object() && reply.contains("error"); }

void checks(selftest::Checks& out, event::Timestamp now, event::Zone zone) {
  const auto reply = [&](const Json& args) { return ops_create::create_reply(args, now, zone); };
  const Json plain = reply(base());
  const std::string link = link_of(plain);
  out.check(link.starts_with(kEventForm), "account picked by authuser: " + link);
  out.check(link.find("dates=20261207T150000%2F20261207T153000") != std::string::npos, "30 minutes by default, local time");
  out.check(link.find("ctz=Europe%2FLondon") != std::string::npos, "time zone passed");
  out.check(link.find("text=Intro%3A%20Vessa%20%2B%20Joralt") != std::string::npos, "title encoded, plus kept as plus");
  out.check(link.find("add=joralt%40first.example,second%40second.example") != std::string::npos,
            "guests lowercased, comma separated");
  out.check(plain.value("when", "") == "Monday 7 December 2026, 15:00 to 15:30, Europe/London time", "read-back");
  const Json night = reply(with(with(base(), "start", "2027-03-28T00:30"), "minutes", 120));
  out.check(link_of(night).find("dates=20270328T003000%2F20270328T033000") != std::string::npos,
            "across the clock change ends at 03:30 local");
  const Json new_york = reply(with(with(base(), "time_zone", "America/New_York"), "start", "2026-12-07T10:00"));
  out.check(link_of(new_york).find("ctz=America%2FNew_York") != std::string::npos, "named time zone wins");
  out.check(refused(reply(with(base(), "start", "2026-12-01T15:00"))), "past start refused");
  out.check(refused(reply(with(base(), "guests", "Joralt"))), "name without address refused");
  out.check(refused(reply(with(base(), "account", ""))), "account required");
  out.check(refused(reply(with(base(), "start", "Monday 3pm"))), "spoken date refused");
  out.check(refused(reply(with(base(), "time_zone", "London"))), "unknown zone refused");
  out.check(link_of(reply(with(base(), "guests", ""))).find("add=") == std::string::npos, "no guests, no add");
}

}  // namespace

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext) {
  const auto zone = event::known_zone("Europe/London");
  const auto now = event::parse_rfc3339("2026-12-02T10:30:00Z");
  if (!zone || !now) co_return false;
  selftest::Checks out("calendar");
  checks(out, *now, *zone);
  co_return out.ok();
}

}  // namespace zanvel::calendar::selftest_link
