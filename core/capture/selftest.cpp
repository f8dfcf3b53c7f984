#include "core/capture/selftest.h"

#include <fmt/format.h>

#include <array>
#include <iostream>
#include <set>

#include "core/account/open_account.h"
#include "core/capture/settings.h"
#include "core/chat/records.h"
#include "core/files/redact.h"
#include "core/mcp/activity.h"
#include "core/provider/load.h"
#include "core/runtime/runtime.h"

namespace zanvel::capture::selftest {
namespace {

struct MaskCase {
  std::string label;
  std::string text;
  int values;
};

std::vector<MaskCase> mask_cases() {
  const std::string google = "Google AIza" + std::string(35, 'x') + " ya29.a0AfH6SMBx1234Z";
  return {
      {"JWT", "JWT eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2lnbmF0dXJlX", 1},
      {"AWS", "AWS AKIAABCDEFGHIJKLMNOP", 1},
      {"GitHub", "GitHub ghp_A1b2C3d4E5f6G7h8 github_pat_A1b2C3d4E5f6G7h8", 2},
      {"Slack", "Slack xoxb-1234567890-abcdef", 1},
      {"Google", google, 2},
      {"Key", "Key -----BEGIN PRIVATE KEY-----\nfixture\n-----END PRIVATE KEY-----", 1},
      {"Card", "Card 4111 1111 1111 1111", 1},
      {"IBAN", "IBAN GB82 WEST 1234 5698 7654 32", 1},
  };
}

bool check_masking() {
  bool masking = true;
  for (const MaskCase& c : mask_cases()) {
    const std::string after = files::redact_secrets(c.text);
    std::cout << "mask before: " << c.text << "\nmask after:  " << after << "\n";
    std::string expected = c.label;
    for (int i = 0; i < c.values; ++i) expected += " [redacted]";
    if (masking && after != expected) masking = false;
  }
  const std::string control = "Not a card: 4111 1111 1111 1112";
  const std::string masked = files::redact_secrets(control);
  std::cout << "mask control: " << masked << "\n";
  return masking && masked == control;
}

SnapshotSighting sighting(const std::array<std::string, 7>& texts, double at, bool continues) {
  SnapshotSighting s{.continuation = continues,
                     .previous_at = continues ? at - 4 : 0,
                     .app = texts[0],
                     .title = texts[1],
                     .url = texts[2],
                     .domain = texts[3],
                     .content = texts[4],
                     .focused_role = texts[5],
                     .focused_name = texts[6],
                     .now = at};
  s.fingerprint = snapshot_fingerprint(s.app, s.title, s.url, s.domain, s.content);
  s.identical = continues;
  return s;
}

void record_fixture(ActivityStore& store, const std::string& name) {
  const std::string text(kFixtureText);
  const std::array<std::array<std::string, 7>, 2> observations = {{
      {"TextEdit", name + ".txt", "", "", text, "AXTextArea", ""},
      {"Finder", name, "", "", name + ".txt", "AXOutline", ""},
  }};
  const double start = wall_seconds() - 30;
  for (std::size_t j = 0; j < observations.size(); ++j) {
    for (int k = 0; k < 3; ++k) {
      store::record_snapshot(store, sighting(observations[j], start + 12.0 * j + 4.0 * k, k > 0));
    }
  }
}

std::size_t fts_hits(const std::filesystem::path& home, const std::string& name) {
  const auto found = mcp::activity::search_snapshots_fts(home, name, 30);
  if (!found.is_object() || !found.contains("snapshots") || !found["snapshots"].is_array()) return 0;
  return found["snapshots"].size();
}

std::size_t print_day_summaries(ActivityStore& store) {
  const auto rows = store::query_rows(store, "SELECT summary_text FROM chronicle WHERE level='day' ORDER BY period_key");
  for (const auto& row : rows) {
    const auto text = row.find("summary_text");
    std::cout << "summary: " << (text != row.end() && text->is_string() ? text->get<std::string>() : "") << "\n";
  }
  return rows.size();
}

// The chronicle model of the signed-in account's provider; none when either cannot be loaded.
std::shared_ptr<chronicle::ChronicleModel> live_model(const ::zanvel::selftest::SelftestContext& context) {
  auto account =
      account::open_account(context.home, context.settings, context.runtime->executor(), account::TestMode::On);
  if (!account) return nullptr;
  auto provider = provider::settings::load(context.home, {.executor = context.runtime->executor(), .account = *account});
  if (!provider) return nullptr;
  return std::make_shared<chronicle::ProviderChronicleModel>(std::move(*provider));
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> FixtureSummaryModel::generate(
    std::string, std::string, std::string user, std::chrono::milliseconds) {
  const bool fixture = user.find(kFixturePrefix) != std::string::npos;
  co_return nlohmann::json{{"summary", fixture ? "Worked on Zanvel Capture Fixture verification in TextEdit and Finder."
                                               : "Reviewed desktop activity."}};
}

bool check_snapshots(ActivityStore& store, std::string_view fixture_name) {
  const auto rows =
      store::query_rows(store, "SELECT app,window_title AS title,sighting_count,duration_s FROM snapshots ORDER BY snapshot_id");
  std::cout << "snapshots:\n";
  std::set<std::string> apps;
  bool deduped = false;
  for (const auto& row : rows) {
    const auto title = row.find("title");
    if (title == row.end() || !title->is_string() || !title->get<std::string>().starts_with(fixture_name)) continue;
    std::cout << row.dump() << "\n";
    if (const auto app = row.find("app"); app != row.end() && app->is_string()) apps.insert(app->get<std::string>());
    const auto count = row.find("sighting_count");
    if (count != row.end() && count->is_number_integer() && count->get<std::int64_t>() > 1) deduped = true;
  }
  std::cout << fmt::format("distinct_apps={} deduped={}\n", apps.size(), deduped);
  return apps.size() >= 2 && deduped;
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  const bool masking = check_masking();
  auto store = store::open(context.home);
  if (!store) {
    std::cout << "capture: could not open activity.sqlite\n";
    co_return false;
  }
  const std::string name = fmt::format("{} {}", kFixturePrefix, chat::new_uuid().substr(0, 8));
  record_fixture(**store, name);
  const bool snapshots = check_snapshots(**store, name);
  const std::size_t hits = fts_hits(context.home, name);
  std::cout << "FTS snapshot matches: " << hits << "\n";
  std::atomic<bool> running{false};
  bool summarized = false;
  const bool live = std::find(context.args.begin(), context.args.end(), "--live") != context.args.end();
  std::shared_ptr<chronicle::ChronicleModel> model =
      live ? live_model(context) : std::make_shared<FixtureSummaryModel>();
  if (model) {
    summarized = co_await chronicle::run_pass(running, **store, *model);
  } else {
    std::cout << "capture: --live requires a signed-in account.json in ZANVEL_HOME\n";
  }
  const std::size_t days = print_day_summaries(**store);
  std::cout << fmt::format("masking={} summarized={}\n", masking, summarized);
  co_return masking && snapshots && hits >= 2 && summarized && days >= 1;
}

}  // namespace zanvel::capture::selftest
