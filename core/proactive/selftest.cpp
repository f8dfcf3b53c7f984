#include "core/proactive/selftest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/proactive/scheduler.h"
#include "core/proactive/store.h"
#include "core/proactive/tools.h"
#include "core/util/crypto.h"

namespace zanvel::proactive::selftest {

// The shared delivery log of every store the test opens.
struct DeliveryLog {
  std::mutex mutex;
  std::vector<std::string> lines;
};

class RecordingSink final : public ProactiveSink {
 public:
  explicit RecordingSink(std::shared_ptr<DeliveryLog> log) : log_(std::move(log)) {}
  void deliver(const std::string& text) override;

 private:
  std::shared_ptr<DeliveryLog> log_;
};

// "Stub prompt answer" for a prompt starting "Request: ", else "Stub brief"; never fails.
class StubModel final : public ProactiveModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(ModelRequest request) override;
};

// The local wall time 2025-01-`day` `hour`:00:00 in seconds; 0 when it does not exist.
double test_time(unsigned day, unsigned hour);

namespace {

using Json = nlohmann::json;

struct Fixture {
  std::filesystem::path home;
  std::filesystem::path file;
  std::shared_ptr<DeliveryLog> log = std::make_shared<DeliveryLog>();
  std::shared_ptr<ProactiveStore> store;

  void open() {
    auto next = tools::open_context(home, file);
    next->set_model(std::make_shared<RecordingSink>(log), std::make_shared<StubModel>());
    store = std::move(next);
  }

  std::size_t logged() {
    std::lock_guard lock(log->mutex);
    return log->lines.size();
  }

  std::vector<std::string> since(std::size_t from) {
    std::lock_guard lock(log->mutex);
    return {log->lines.begin() + static_cast<std::ptrdiff_t>(from), log->lines.end()};
  }
};

// Removes the state file however the test ends.
struct FileRemover {
  std::filesystem::path file;
  ~FileRemover() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
};

std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string list_text(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + quoted(items[i]);
  return out + "]";
}

std::string list_text(const std::vector<bool>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += std::string(i > 0 ? ", " : "") + (items[i] ? "true" : "false");
  return out + "]";
}

void say(const std::string& line) {
  std::fputs(("reminders: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool set_reminder_at(Fixture& fixture, const std::string& text, Json extra, double at) {
  extra["text"] = text;
  extra["when"] = time::format_local(at, "%Y-%m-%d %H:%M", fixture.store->zone());
  const auto reply = tools::call(*fixture.store, "set_reminder", extra, test_time(6, 8));
  return reply && reply->is_object() && reply->contains("id") && (*reply)["id"].is_string();
}

// Every check expects one text or, given an empty one, nothing. Labels and texts are literals,
// so nothing with a destructor lives in the co_await expressions.
boost::asio::awaitable<bool> check_tick(Fixture& fixture, std::string_view label, std::string_view expected,
                                        double at) {
  const std::size_t before = fixture.logged();
  co_await scheduler::tick(fixture.store, at);
  const std::vector<std::string> got = fixture.since(before);
  say(std::string(label) + ": " + list_text(got));
  if (expected.empty()) co_return got.empty();
  co_return got.size() == 1 && got.front() == expected;
}

bool first_due_near(Fixture& fixture, double at) {
  const auto list = fixture.store->reminders();
  return !list.empty() && std::abs(list.front().at - at) < 1.0;
}

boost::asio::awaitable<bool> part_one(Fixture& fixture) {
  fixture.open();
  if (!set_reminder_at(fixture, "One time", Json::object(), test_time(6, 9))) co_return false;
  if (!co_await check_tick(fixture, "overdue one-shot", "Reminder: One time", test_time(6, 10))) co_return false;
  if (!co_await check_tick(fixture, "one-shot second check", "", test_time(6, 10))) co_return false;
  fixture.open();
  if (!co_await check_tick(fixture, "one-shot after reload", "", test_time(6, 10))) co_return false;
  if (!set_reminder_at(fixture, "Daily", Json{{"repeat", "daily"}}, test_time(6, 9))) co_return false;
  if (!co_await check_tick(fixture, "daily first delivery", "Reminder: Daily", test_time(6, 10))) co_return false;
  if (!first_due_near(fixture, test_time(7, 9))) co_return false;
  if (!co_await check_tick(fixture, "daily next day", "Reminder: Daily", test_time(7, 9))) co_return false;
  if (!co_await check_tick(fixture, "daily second check", "", test_time(7, 9))) co_return false;
  if (!first_due_near(fixture, test_time(8, 9))) co_return false;
  const auto listed = fixture.store->reminders();
  if (listed.empty() || !fixture.store->cancel_reminder(listed.front().id)) co_return false;
  if (!set_reminder_at(fixture, "Summarize progress", Json{{"prompt", true}}, test_time(7, 9))) co_return false;
  co_return co_await check_tick(fixture, "scheduled prompt", "Stub prompt answer", test_time(7, 10));
}

std::vector<std::string> history_texts(const std::optional<Json>& reply) {
  std::vector<std::string> texts;
  if (!reply || !reply->is_object() || !reply->contains("history") || !(*reply)["history"].is_array()) return texts;
  for (const Json& entry : (*reply)["history"]) {
    if (entry.is_object() && entry.contains("text") && entry["text"].is_string()) texts.push_back(entry["text"]);
  }
  return texts;
}

boost::asio::awaitable<bool> part_two(Fixture& fixture) {
  fixture.open();
  ProactiveSettings settings = fixture.store->settings();
  settings.morning_brief = true;
  if (!fixture.store->set_settings(settings)) co_return false;
  if (!co_await check_tick(fixture, "morning at 09:00", "Stub brief", test_time(8, 9))) co_return false;
  if (!co_await check_tick(fixture, "morning second check", "", test_time(8, 9))) co_return false;
  fixture.open();
  if (!co_await check_tick(fixture, "morning after reload", "", test_time(8, 9))) co_return false;
  if (!co_await check_tick(fixture, "fresh day at 13:00", "", test_time(9, 13))) co_return false;

  std::vector<bool> nudges;
  for (int i = 1; i <= 5; ++i) nudges.push_back(scheduler::record_nudge(*fixture.store, fmt::format("Nudge {}", i), test_time(9, 13)));
  say("nudge results: " + list_text(nudges));

  const auto reply = tools::call(*fixture.store, "nudge_history", Json::object(), test_time(9, 13));
  const std::vector<std::string> history = history_texts(reply);
  say("history: " + list_text(history));

  const auto past = tools::call(*fixture.store, "set_reminder", Json{{"text", "Past"}, {"when", "2025-01-06 07:00"}},
                                test_time(6, 8));
  const std::string past_error =
      past && past->is_object() && past->contains("error") && (*past)["error"].is_string() ? (*past)["error"].get<std::string>()
                                                                                           : "no error";
  say("past time: " + past_error);

  std::vector<std::string> newest_first = fixture.since(0);
  std::reverse(newest_first.begin(), newest_first.end());
  co_return nudges == std::vector<bool>{true, true, true, true, false} && history == newest_first && history.size() == 9 &&
      past_error == "The reminder time must be in the future.";
}

}  // namespace

void RecordingSink::deliver(const std::string& text) {
  std::lock_guard lock(log_->mutex);
  log_->lines.push_back(text);
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> StubModel::generate(ModelRequest request) {
  const bool asked = request.user.size() > 8 && request.user.starts_with("Request: ");
  co_return Json{{"message", asked ? "Stub prompt answer" : "Stub brief"}};
}

double test_time(unsigned day, unsigned hour) {
  const auto at = time::local_instant(2025, 1, day, hour, 0, time::local_zone());
  return at ? static_cast<double>(*at) : 0.0;
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  const auto id = util::uuid_v4();
  if (!id) co_return false;
  Fixture fixture;
  fixture.home = context.home;
  fixture.file = context.home / ("proactive-selftest-" + *id + ".json");
  FileRemover remover{fixture.file};
  if (!co_await part_one(fixture)) co_return false;
  co_return co_await part_two(fixture);
}

}  // namespace zanvel::proactive::selftest
