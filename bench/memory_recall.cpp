// The memory search over 10,000 generated notes: a warm search_items beside the same texts in an
// FTS5 table (title weighted 3) for the same terms, and the first search after a change beside a
// bare read of the note files, each pair in alternating rounds. Goals: within 2x and within 3x.
// Usage: memory_recall [ROUNDS] (default 30). Exits 1 when a goal is missed.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/verdict.h"
#include "core/memory/query.h"
#include "core/memory/read_text.h"
#include "core/memory/repo.h"
#include "core/util/scratch_folder.h"

namespace {

using namespace zanvel;
using Clock = std::chrono::steady_clock;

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

// Rewrites note 0 the way another process does (a new file moved over the old one, which moves
// the folder's change time), alternating between its first text and a changed one, so the
// folder keeps its 10,000 notes however many rounds run.
void change_one_note(Fixture& f, int round) {
  const auto folder = f.home.path() / "memory" / "notes";
  const std::string body = round % 2 == 0 ? f.bodies[0] + " changed" : f.bodies[0];
  std::ofstream(folder / "n0.md.tmp") << memory::store::render_note("fact", f.titles[0], 1e9, body, {});
  std::filesystem::rename(folder / "n0.md.tmp", folder / "n0.md");
}

std::size_t bare_read_of_the_files(Fixture& f) {
  std::size_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(f.home.path() / "memory" / "notes")) {
    bytes += memory::read_text(entry.path()).value_or(std::nullopt).value_or("").size();
  }
  return bytes;
}

int fts5_same_terms(sqlite3_stmt* query) {
  int rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) ++rows;
  sqlite3_reset(query);
  return rows;
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  auto& f = fixture();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(f.fts,
                     "SELECT title, body FROM notes WHERE notes MATCH 'garden OR tomato OR watering' "
                     "ORDER BY bm25(notes, 3.0, 1.0) LIMIT 10",
                     -1, &query, nullptr);
  std::size_t sink = memory::query::search_items(*f.store, kQuery, 10).size() + bare_read_of_the_files(f);

  const std::vector<std::function<void()>> warm = {
      [&] { sink += memory::query::search_items(*f.store, kQuery, 10).size(); },
      [&] { sink += static_cast<std::size_t>(fts5_same_terms(query)); }};
  const auto warm_times = bench::alternating_rounds(rounds * 10, warm);

  // The change is made before the search's clock starts; search and bare read take turns.
  std::vector<double> after_change, bare_read;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((round + turn) % 2 == 0) {
        change_one_note(f, round);
        const auto start = Clock::now();
        sink += memory::query::search_items(*f.store, kQuery, 10).size();
        after_change.push_back(elapsed_ms(start));
      } else {
        const auto start = Clock::now();
        sink += bare_read_of_the_files(f);
        bare_read.push_back(elapsed_ms(start));
      }
    }
  }
  sqlite3_finalize(query);

  std::printf("%d notes; medians: warm search %.3f ms, FTS5 %.3f ms; first search after one note changed %.2f ms, "
              "bare read of the files %.2f ms (%zu)\n",
              kNotes, bench::median(warm_times[0]), bench::median(warm_times[1]), bench::median(after_change),
              bench::median(bare_read), sink % 10);
  bench::Verdicts verdicts;
  verdicts.at_most("warm search / FTS5 same terms", bench::paired_ratio(warm_times[0], warm_times[1]), 2.0);
  verdicts.at_most("first search after a change / bare read", bench::paired_ratio(after_change, bare_read), 3.0);
  return verdicts.exit_code();
}
