// A cloud context sync of 2,000 memory notes against the test context service on loopback: the
// first sync (key registration, id seeding, every record sealed and sent) beside an unchanged
// sync (only "meta" goes up), as medians over fresh homes. Goal: the unchanged sync under 10% of
// the first.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <boost/url/parse.hpp>

#include "cloud/testing/context_service.h"
#include "core/account/account_service.h"
#include "core/account/sealed_config.h"
#include "core/cloud_context/cloud_context.h"
#include "core/memory/note.h"
#include "core/memory/repo.h"
#include "core/runtime/runtime.h"
#include "core/util/scratch_folder.h"

namespace {

using namespace zanvel;

constexpr int kNotes = 2000;
constexpr int kRounds = 3;
constexpr int kUnchangedRuns = 20;

void write_notes(const std::filesystem::path& home) {
  const auto notes = home / "memory" / "notes";
  std::filesystem::create_directories(notes);
  for (int i = 0; i < kNotes; ++i) {
    const std::string body = "note " + std::to_string(i) + " about the garden, the tomatoes and their watering";
    std::ofstream(notes / ("n" + std::to_string(i) + ".md")) << memory::store::render_note("fact", "Note " + std::to_string(i), 1e9 + i, body, {});
  }
}

std::shared_ptr<account::AccountService> open_account(runtime::Runtime& runtime, const std::filesystem::path& home,
                                                      const std::string& base, std::shared_ptr<settings::SettingsStore> settings) {
  cloud::SealedService entry{boost::urls::url(boost::urls::parse_absolute_uri(base).value()), std::nullopt,
                             {std::string(cloud::testing::kContextImageDigest)}};
  auto key_set = boost::urls::url(boost::urls::parse_absolute_uri(base + "test/jwks").value());
  account::AccountParts parts;
  parts.credentials_path = home / "account.json";
  parts.settings = std::move(settings);
  parts.token_endpoint = account::TokenEndpoint{"http://127.0.0.1:9/v1/token", std::make_shared<http::Client>(runtime.executor())};
  parts.attested_bases = {base};
  parts.clock = std::make_shared<account::SystemClock>();
  std::vector<cloud::SealedService> services;
  services.push_back(std::move(entry));
  parts.sealed = account::config::new_sealed_client(std::move(services), key_set).value();
  parts.test_mode = account::TestMode::On;
  return account::AccountService::open(std::move(parts));
}

double timed_sync(runtime::Runtime& runtime, cloud_context::CloudContext& store) {
  const auto start = std::chrono::steady_clock::now();
  auto synced = runtime.block_on(store.sync());
  if (!synced) {
    std::fprintf(stderr, "sync failed: %s\n", synced.error().message().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Round {
  double first;
  std::vector<double> unchanged;
};

// A fresh home, service and store: one first sync, then unchanged ones.
Round measure_round(runtime::Runtime& runtime) {
  auto home = util::ScratchFolder::create_temporary("zanvel-bench-context").value();
  write_notes(home.path());
  auto running = cloud::testing::start_context_service(runtime.executor(), "benchuid").value();
  const std::string base = running.base_url + "/";
  auto settings = settings::SettingsStore::open(
                      home.path(), {{"contextURL", base}, {"contextTestIdentity", "test:benchuid:bench@example.test"}})
                      .value();
  auto store = cloud_context::open_cloud_context(home.path(), settings, open_account(runtime, home.path(), base, settings),
                                                 memory::repo::open_memory_store(home.path()));
  Round round{timed_sync(runtime, store), {}};
  for (int i = 0; i < kUnchangedRuns; ++i) round.unchanged.push_back(timed_sync(runtime, store));
  return round;
}

}  // namespace

int main() {
  auto runtime = runtime::Runtime::create().value();
  std::vector<double> firsts;
  std::vector<double> unchanged;
  for (int i = 0; i < kRounds; ++i) {
    Round round = measure_round(*runtime);
    firsts.push_back(round.first);
    unchanged.insert(unchanged.end(), round.unchanged.begin(), round.unchanged.end());
  }
  const double first = median(firsts);
  const double later = median(unchanged);
  const double share = 100.0 * later / first;
  std::printf("first sync of %d notes: %.1f ms (median of %d)\n", kNotes, first, kRounds);
  std::printf("unchanged sync: %.1f ms (median of %zu), %.1f%% of the first; goal under 10%%: %s\n", later,
              unchanged.size(), share, share < 10.0 ? "met" : "missed");
  return share < 10.0 ? 0 : 1;
}
