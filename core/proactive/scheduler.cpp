#include "core/proactive/scheduler.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/mcp/activity.h"
#include "core/proactive/messages.h"
#include "core/proactive/recall.h"

namespace zanvel::proactive::scheduler {
namespace {

constexpr std::string_view kDatePattern = "%Y-%m-%d";
constexpr std::size_t kNudgesPerDay = 4;

// Clears the tick-running flag however the tick ends, also when its frame is dropped.
class TickGuard {
 public:
  explicit TickGuard(ProactiveStore& store) : store_(store) {}
  TickGuard(const TickGuard&) = delete;
  TickGuard& operator=(const TickGuard&) = delete;
  ~TickGuard() { store_.end_tick(); }

 private:
  ProactiveStore& store_;
};

std::string chronicle_json(const ProactiveStore& store, const std::string& day) {
  return mcp::activity::read_chronicle_period(store.home(), day).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<double> next_calendar_time(const Reminder& reminder, double now, time::Zone zone) {
  const std::int64_t step = reminder.repeat == "daily" ? 1 : 7;
  const auto elapsed = time::local_days_between(reminder.at, now, zone);
  if (!elapsed) return std::nullopt;
  const std::int64_t days = std::max(step, *elapsed - (*elapsed % step));
  const auto candidate = time::shift_local_days(reminder.at, days, zone, time::Gap::AfterGap);
  if (!candidate) return std::nullopt;
  if (*candidate > now) return candidate;
  return time::shift_local_days(reminder.at, days + step, zone, time::Gap::AfterGap);
}

// One line a failed try: a failed request says why and when the next try comes; the last try
// of the day says that the message is given up until the next day, whatever the failure.
void log_failure(std::string_view label, const NoMessage& why, const AfterFailure& after, double now) {
  if (!after.next_try) {
    log::write_line(fmt::format("proactive: {} is given up for today after {} failed tries: {}", label, after.tries,
                                why.reason));
  } else if (why.kind == NoMessage::Kind::RequestFailed) {
    log::write_line(fmt::format("proactive: message generation failed for {}: {}; next try in {} min", label,
                                why.reason, std::lround((*after.next_try - now) / 60.0)));
  }
}

// The message of `key`, or none; a failure sets back its next try.
boost::asio::awaitable<std::optional<std::string>> ask_model(ProactiveStore& store, const std::string& key,
                                                             std::string_view label, MessageTexts texts,
                                                             const std::string& today, double now) {
  auto message = co_await generate_message(store, std::move(texts));
  if (!message) {
    log_failure(label, message.error(), store.retries().failed(key, today, now), now);
    co_return std::nullopt;
  }
  store.retries().succeeded(key);
  co_return std::move(*message);
}

std::string reminder_key(const Reminder& reminder) { return "reminder:" + reminder.id; }

// Delivers one due reminder; a reminder whose message did not come stays due.
boost::asio::awaitable<void> deliver_reminder(ProactiveStore& store, const Reminder& reminder, double now,
                                              const std::string& today) {
  std::string text = "Reminder: " + reminder.text;
  std::string_view kind = "reminder";
  if (reminder.prompt) {
    const std::string key = reminder_key(reminder);
    if (!store.retries().may_try(key, today, now)) co_return;
    // Named first: g++ 12 frees temporaries of a co_await expression twice.
    MessageTexts texts = prompt_texts(reminder.text, chronicle_json(store, today));
    const std::string label = "the prompt reminder " + reminder.id;
    auto message = co_await ask_model(store, key, label, std::move(texts), today, now);
    if (!message) co_return;
    text = std::move(*message);
    kind = "prompt";
  }
  const time::Zone zone = store.zone();
  store.deliver(text, kind, now, [&](StoreData& data) {
    const auto found = std::ranges::find(data.reminders, reminder.id, &Reminder::id);
    if (found == data.reminders.end()) return false;
    if (auto next = next_due(*found, now, zone)) {
      found->at = *next;
    } else {
      data.reminders.erase(found);
    }
    return true;
  });
}

// The local date before `today`, or `today` when none can be formed.
std::string day_before(double now, time::Zone zone, const std::string& today) {
  const auto yesterday = time::shift_local_days(now, -1, zone, time::Gap::AfterGap);
  if (!yesterday) return today;
  const std::string text = time::format_local(*yesterday, kDatePattern, zone);
  return text.empty() ? today : text;
}

boost::asio::awaitable<void> deliver_brief(ProactiveStore& store, std::string_view kind, double now,
                                           const std::string& today, const std::string& clock) {
  const bool morning = kind == "morning";
  if (!store.brief_due(kind, morning, today, clock)) co_return;
  const std::string key(kind);
  if (!store.retries().may_try(key, today, now)) co_return;
  const std::string activity_day = morning ? day_before(now, store.zone(), today) : today;
  const std::string activity = chronicle_json(store, activity_day);
  std::string context = "Activity for " + activity_day + " (JSON): " + activity;
  if (morning) {
    if (auto item = recall::pick_saved_item(store, activity, now)) {
      context += "\nSaved item: " + item->title + ": " + item->text;
    }
  }
  MessageTexts texts = brief_texts(kind, context);
  const std::string_view label = morning ? "the morning brief" : "the evening wrap";
  auto message = co_await ask_model(store, key, label, std::move(texts), today, now);
  if (!message) co_return;
  if (!store.brief_due(kind, morning, today, clock)) co_return;
  store.deliver(cut_to_words(*message), kind, now, [&](StoreData& data) {
    data.last_brief[std::string(kind)] = today;
    return true;
  });
}

// The instant of wall time `hhmm` on local date `day`, or none when that day skips it or the
// text is not a time.
std::optional<double> instant_on(const std::string& day, const std::string& hhmm, time::Zone zone) {
  const auto at = time::parse_local_time(day + " " + hhmm, zone);
  if (!at) return std::nullopt;
  return static_cast<double>(*at);
}

// Gathers the earliest of the instants it is given.
class Earliest {
 public:
  void add(std::optional<double> at) {
    if (at && (!at_ || *at < *at_)) at_ = at;
  }
  std::optional<double> get() const { return at_; }

 private:
  std::optional<double> at_;
};

// When something due right after a tick may be tried again: its back-off's next try, the next
// day for one given up today, and otherwise (its delivery failed without a model failure, such as
// a failed save) after the first back-off wait.
std::optional<double> retry_of_due(const ProactiveStore& store, const std::string& key, const std::string& today,
                                   const std::optional<double>& tomorrow_start, double now) {
  const auto earliest = store.retries().earliest_try(key, today, now);
  if (!earliest) return tomorrow_start;
  if (*earliest > now) return earliest;
  return now + static_cast<double>(kFirstRetryWait.count());
}

}  // namespace

std::optional<double> next_wake(ProactiveStore& store, double now) {
  const time::Zone zone = store.zone();
  const std::string today = time::format_local(now, kDatePattern, zone);
  const auto same_time_tomorrow = time::shift_local_days(now, 1, zone, time::Gap::AfterGap);
  const std::string tomorrow = same_time_tomorrow ? time::format_local(*same_time_tomorrow, kDatePattern, zone) : "";
  const auto tomorrow_start = instant_on(tomorrow, "00:00", zone);
  Earliest earliest;
  const StoreData data = store.snapshot();
  for (const Reminder& reminder : data.reminders) {
    earliest.add(reminder.at > now ? reminder.at : retry_of_due(store, reminder_key(reminder), today, tomorrow_start, now));
  }
  const std::string clock = time::format_local(now, "%H:%M", zone);
  const auto brief = [&](std::string_view kind, bool on, const std::string& hhmm) {
    const bool morning = kind == "morning";
    if (!on || (morning && hhmm >= "12:00")) return;
    if (store.brief_due(kind, morning, today, clock)) {
      earliest.add(retry_of_due(store, std::string(kind), today, tomorrow_start, now));
      return;
    }
    const auto today_at = instant_on(today, hhmm, zone);
    const auto next = today_at && *today_at > now ? today_at : instant_on(tomorrow, hhmm, zone);
    // A day whose clock change skips the brief's time is looked at again an hour on.
    earliest.add(next.value_or(now + 3600.0));
  };
  brief("morning", data.settings.morning_brief, data.settings.morning_time);
  brief("evening", data.settings.evening_wrap, data.settings.evening_time);
  return earliest.get();
}

std::optional<double> next_due(const Reminder& reminder, double now, time::Zone zone) {
  if (reminder.every_minutes && *reminder.every_minutes > 0) {
    const double period = static_cast<double>(*reminder.every_minutes) * 60.0;
    const double steps = std::floor(std::max(now - reminder.at, 0.0) / period) + 1.0;
    return reminder.at + steps * period;
  }
  if (reminder.repeat == "daily" || reminder.repeat == "weekly") return next_calendar_time(reminder, now, zone);
  return std::nullopt;
}

boost::asio::awaitable<void> tick(std::shared_ptr<ProactiveStore> store, double now) {
  if (!store->sink()) co_return;
  if (!store->try_begin_tick()) co_return;
  TickGuard guard(*store);
  const time::Zone zone = store->zone();
  const std::string today = time::format_local(now, kDatePattern, zone);
  // Reloads the file once; the brief checks read what it loaded.
  const std::vector<Reminder> listed = store->reminders();
  for (const Reminder& reminder : listed) {
    if (reminder.at > now) continue;
    co_await deliver_reminder(*store, reminder, now, today);
  }
  const std::string clock = time::format_local(now, "%H:%M", zone);
  co_await deliver_brief(*store, "morning", now, today, clock);
  co_await deliver_brief(*store, "evening", now, today, clock);
}

bool record_nudge(ProactiveStore& store, const std::string& text, double now) {
  const time::Zone zone = store.zone();
  const std::string today = time::format_local(now, kDatePattern, zone);
  return store.deliver(text, "nudge", now, [&](StoreData& data) {
    if (!data.settings.nudges) return false;
    const auto same_day = [&](const ProactiveMessage& entry) {
      return entry.kind == "nudge" && time::format_local(entry.at, kDatePattern, zone) == today;
    };
    return static_cast<std::size_t>(std::ranges::count_if(data.history, same_day)) < kNudgesPerDay;
  });
}

}  // namespace zanvel::proactive::scheduler
