#include "app/selftest/dashboard_demo.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/capture/settings.h"
#include "core/capture/store.h"
#include "core/memory/store.h"
#include "core/proactive/ports.h"
#include "core/proactive/scheduler.h"
#include "core/proactive/store.h"
#include "core/util/text.h"

namespace zanvel::selftest::demo {
namespace {

constexpr std::string_view kCore =
    "- Based in Bergen, Norway.\n"
    "- Prefers concise answers without filler.\n"
    "- Works in Zed on TypeScript and C++ projects.";
constexpr std::string_view kDaySummary =
    "Built the Memory dashboard views in Zed, reviewed Zanvel PR #14 on GitHub, and updated the launch checklist in "
    "Notes.";
constexpr std::string_view kNudge =
    "Zanvel now remembers what you work on locally. Try asking \"what was I doing this morning?\"";
constexpr std::string_view kSampleHome = "/home/sam";

struct QuietSink final : proactive::ProactiveSink {
  void deliver(const std::string&) override {}
};

struct SnapshotText {
  std::string_view app, title, url, domain, content;
  double before_now, span;
};

struct SampleNote {
  std::string_view kind, text;
};
constexpr SampleNote kNotes[] = {
    {"preference", "Prefers hold-to-talk when other people are nearby."},
    {"fact", "Uses Google Chrome as the main browser with vertical tabs."},
    {"procedure", "Runs the full test suite before bundling the app."},
};
constexpr std::string_view kIgnored[] = {"Slack", "mail.google.com"};

void seed_memory(memory::MemoryStore& store) {
  if (util::trim_whitespace(memory::store::read_core(store)).empty()) memory::store::save_core(store, kCore);
  if (!memory::store::list_items(store).empty()) return;
  for (const SampleNote& note : kNotes) {
    memory::store::remember(store, std::string(note.kind), std::string(note.text), std::nullopt, false);
  }
}

void write_day_summary(capture::ActivityStore& store, double day_start) {
  const std::string sql = fmt::format(
      "INSERT OR REPLACE INTO chronicle(level,period_key,summary_text,snapshot_ids,is_dirty) VALUES('day',{},?1,'1,2,3',0)",
      static_cast<std::int64_t>(day_start));
  store.with_connection([&](sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return;
    sqlite3_bind_text(statement, 1, kDaySummary.data(), static_cast<int>(kDaySummary.size()), SQLITE_STATIC);
    (void)sqlite3_step(statement);
    sqlite3_finalize(statement);
  });
}

constexpr SnapshotText kSnapshots[] = {
    {"Zed", "TimelinePage.tsx \u2014 zanvel", "", "",
     "export function TimelinePage() { /* daily summaries and recent activity */ }", 4200, 1800},
    {"Google Chrome", "GitHub \u2014 Zanvel PR #14", "https://github.com/zanvel/pull/14", "github.com",
     "Reviewing memory dashboard layout and MCP server tool names.", 1900, 1200},
    {"Notes", "Launch checklist", "", "", "Confirm selftests pass and check every dashboard screenshot.", 360, 300},
};

void seed_activity(capture::ActivityStore& store) {
  const double now = capture::wall_seconds();
  const double day_start = now - std::fmod(now, 86400.0);
  // Early in the day the samples are drawn closer together, so they stay in today and in their order.
  const double oldest = kSnapshots[0].before_now + kSnapshots[0].span;
  const double scale = std::min(1.0, (now - day_start) / oldest);
  int number = 0;
  for (const SnapshotText& text : kSnapshots) {
    capture::SnapshotSighting sighting;
    sighting.app = text.app;
    sighting.title = text.title;
    sighting.url = text.url;
    sighting.domain = text.domain;
    sighting.content = text.content;
    sighting.fingerprint = "seed-" + std::to_string(number++);
    sighting.now = now - text.before_now * scale;
    sighting.previous_at = sighting.now - text.span * scale;
    sighting.continuation = false;
    capture::store::record_snapshot(store, sighting);
  }
  write_day_summary(store, day_start);
}

void seed_reminders(proactive::ProactiveStore& store) {
  store.set_model(std::make_shared<QuietSink>(), nullptr);
  proactive::ProactiveSettings settings = store.settings();
  settings.morning_brief = true;
  store.set_settings(settings);
  proactive::scheduler::record_nudge(store, std::string(kNudge), capture::wall_seconds());
}

zanvel::dashboard::McpSnapshot sample_mcp_snapshot() {
  zanvel::dashboard::McpSnapshot snapshot;
  snapshot.servers = {
      {"filesystem", "npx", {"-y", "@modelcontextprotocol/server-filesystem", "~/Documents"}, {}, true, std::nullopt},
      {"github", "npx", {"-y", "@modelcontextprotocol/server-github"}, {}, true, std::nullopt},
      {"postgres", "/opt/homebrew/bin/mcp-postgres", {"--read-only"}, {}, false, std::nullopt},
  };
  snapshot.statuses = {{"filesystem", {"ready", std::nullopt, 11}},
                       {"github", {"connecting", std::nullopt, 0}},
                       {"postgres", {"disabled", std::nullopt, 0}}};
  return snapshot;
}

void seed_mcp_overview(zanvel::dashboard::GuardedMcpSnapshot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.snapshot = sample_mcp_snapshot();
}

void seed_registrations(const std::filesystem::path& home) {
  const std::filesystem::path path = home / "mcp-registration.json";
  std::error_code error;
  (void)std::filesystem::status(path, error);
  if (!error && std::filesystem::exists(path, error)) return;
  const std::string root(kSampleHome);
  nlohmann::ordered_json registrations = {
      {root,
       {{"Claude Code (user)", {{"path", root + "/.claude.json"}}},
        {"Codex", {{"path", root + "/.codex/config.toml"}}},
        {".agents/skills/zanvel/SKILL.md", {{"path", root + "/.agents/skills/zanvel/SKILL.md"}}}}}};
  std::ofstream(path) << registrations.dump(2);
}

}  // namespace

void seed_demo_data(const zanvel::dashboard::DashboardState& dash) {
  seed_memory(*dash.memory_store);
  if (dash.activity) seed_activity(*dash.activity);
  seed_reminders(*dash.proactive);
  capture::settings::update(dash.home, [](capture::CaptureSettings& settings) {
    if (settings.ignored.empty()) settings.ignored.assign(std::begin(kIgnored), std::end(kIgnored));
  });
  seed_mcp_overview(*dash.mcp_snapshot);
  seed_registrations(dash.home);
}

std::vector<std::string> seeded_texts(std::string_view page) {
  std::vector<std::string> texts;
  if (page == "memory") {
    for (const SampleNote& note : kNotes) texts.emplace_back(note.text);
  } else if (page == "timeline") {
    texts.emplace_back(kDaySummary);
    for (const SnapshotText& snapshot : kSnapshots) texts.emplace_back(snapshot.title);
  } else if (page == "reminders") {
    texts.emplace_back(kNudge);
  } else if (page == "privacy") {
    texts.assign(std::begin(kIgnored), std::end(kIgnored));
  } else if (page == "connections") {
    for (const auto& server : sample_mcp_snapshot().statuses) texts.push_back(server.first);
  }
  return texts;
}

}  // namespace zanvel::selftest::demo
