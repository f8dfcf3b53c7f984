// The memory search over 10,000 generated notes: a warm search_items beside the same texts in an
// FTS5 table (title weighted 3) for the same terms, and the first search after a change beside a
// bare read of the note files. Goals: within 2x and within 3x.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory/query.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/util/scratch_folder.h"

namespace {

using namespace zanvel;

constexpr int kNotes = 10000;
constexpr const char* kQuery = "garden tomato watering";

class Sequence {
 public:
  std::uint64_t below(std::uint64_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

const char* const kWords[] = {"garden", "tomato", "watering", "coffee", "meeting", "project", "deadline", "python",
                              "review", "sister", "birthday", "running", "morning", "evening", "keyboard", "music",
                              "travel", "berlin", "invoice", "recipe", "chess", "weekend", "report", "budget",
                              "caf\u00e9", "na\u00efve", "monitor", "release", "holiday", "doctor", "school", "train"};

std::string words(Sequence& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random.below(std::size(kWords))];
    text += std::to_string(random.below(200));
  }
  return text;
}

struct Fixture {
  Fixture() : home(util::ScratchFolder::create_temporary("zanvel-bench-memory").value()) {
    const auto notes = home.path() / "memory" / "notes";
    std::filesystem::create_directories(notes);
    Sequence random;
    for (int i = 0; i < kNotes; ++i) {
      titles.push_back(words(random, 4) + " " + kWords[i % std::size(kWords)]);
      bodies.push_back(words(random, 25) + " " + kWords[(i * 7) % std::size(kWords)]);
      std::ofstream(notes / ("n" + std::to_string(i) + ".md"))
          << memory::store::render_note("fact", titles.back(), 1e9 + i, bodies.back(), {});
    }
    store = memory::repo::open_memory_store(home.path());
    sqlite3_open(":memory:", &fts);
    sqlite3_exec(fts, "CREATE VIRTUAL TABLE notes USING fts5(title, body)", nullptr, nullptr, nullptr);
    sqlite3_exec(fts, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(fts, "INSERT INTO notes(title, body) VALUES (?1, ?2)", -1, &insert, nullptr);
    for (int i = 0; i < kNotes; ++i) {
      sqlite3_bind_text(insert, 1, titles[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, bodies[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(fts, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Fixture() { sqlite3_close(fts); }

  util::ScratchFolder home;
  std::vector<std::string> titles;
  std::vector<std::string> bodies;
  std::shared_ptr<memory::MemoryStore> store;
  sqlite3* fts = nullptr;
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

void WarmSearchItems(benchmark::State& state) {
  auto& f = fixture();
  memory::query::search_items(*f.store, kQuery, 10);
  for (auto _ : state) benchmark::DoNotOptimize(memory::query::search_items(*f.store, kQuery, 10));
}
BENCHMARK(WarmSearchItems)->Unit(benchmark::kMicrosecond);

void Fts5SameTerms(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(f.fts,
                     "SELECT title, body FROM notes WHERE notes MATCH 'garden OR tomato OR watering' "
                     "ORDER BY bm25(notes, 3.0, 1.0) LIMIT 10",
                     -1, &query, nullptr);
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++rows;
    sqlite3_reset(query);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(query);
}
BENCHMARK(Fts5SameTerms)->Unit(benchmark::kMicrosecond);

void FirstSearchAfterChange(benchmark::State& state) {
  auto& f = fixture();
  int n = 0;
  for (auto _ : state) {
    // A note written by another process: the store sees its folder change and loads again.
    std::ofstream(f.home.path() / "memory" / "notes" / ("changed-" + std::to_string(n++) + ".md")) << "changed";
    benchmark::DoNotOptimize(memory::query::search_items(*f.store, kQuery, 10));
  }
}
BENCHMARK(FirstSearchAfterChange)->Unit(benchmark::kMillisecond)->Iterations(30);

void BareReadOfTheFiles(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.home.path() / "memory" / "notes")) {
      bytes += memory::read_text(entry.path()).value_or(std::nullopt).value_or("").size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BareReadOfTheFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
