// Reading speed of the strict reader against nlohmann::json::parse on the same ~1 MiB of records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/append.h"
#include "core/json/reader.h"

namespace {

// Deterministic pseudo-random numbers so that every run reads the same text.
class Sequence {
 public:
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 33;
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

const char* const kWords[] = {"window", "island", "résumé", "naïve", "日本語", "Grüße", "tab\there",
                              "line\nbreak", "quote\"d", "back\\slash", "emoji 😀", "plain"};

std::string sentence(Sequence& random, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random.below(std::size(kWords))];
  }
  return text;
}

void append_record(std::string& out, Sequence& random, int id) {
  out += "{\"id\":";
  zanvel::json::append_integer(out, id);
  out += ",\"title\":";
  zanvel::json::append_string(out, sentence(random, 3));
  out += ",\"body\":";
  zanvel::json::append_string(out, sentence(random, 12));
  out += ",\"score\":";
  zanvel::json::append_double(out, static_cast<double>(random.below(100000)) / 7.0);
  out += ",\"big\":";
  zanvel::json::append_integer(out, random.next() * 2654435761ULL);
  out += ",\"active\":";
  out += random.below(2) ? "true" : "false";
  out += ",\"parent\":null,\"tags\":[";
  for (int t = 0, count = static_cast<int>(random.below(5)); t < count; ++t) {
    if (t > 0) out += ',';
    zanvel::json::append_string(out, kWords[random.below(std::size(kWords))]);
  }
  out += "],\"frame\":{\"x\":";
  zanvel::json::append_integer(out, static_cast<int>(random.below(4000)) - 2000);
  out += ",\"y\":";
  zanvel::json::append_integer(out, random.below(3000));
  out += ",\"scale\":";
  zanvel::json::append_double(out, 1.0 + static_cast<double>(random.below(8)) / 4.0);
  out += ",\"history\":[";
  for (int h = 0, count = static_cast<int>(random.below(4)); h < count; ++h) {
    if (h > 0) out += ',';
    out += "{\"at\":";
    zanvel::json::append_integer(out, 1700000000 + random.below(100000000));
    out += ",\"note\":";
    zanvel::json::append_string(out, sentence(random, 2));
    out += '}';
  }
  out += "]}}";
}

const std::string& record_file() {
  static const std::string text = [] {
    std::string out = "[\n";
    Sequence random;
    for (int id = 0; out.size() < (1u << 20); ++id) {
      if (id > 0) out += ",\n";
      out += "  ";
      append_record(out, random, id);
    }
    out += "\n]\n";
    return out;
  }();
  return text;
}

// Reported as the bytes_per_second counter of each benchmark.
void set_speed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_file().size()));
}

void BM_ZanvelParse(benchmark::State& state) {
  const std::string& text = record_file();
  for (auto _ : state) {
    auto document = zanvel::json::parse(text);
    if (!document) state.SkipWithError(document.error().to_string().c_str());
    benchmark::DoNotOptimize(document);
  }
  set_speed(state);
}

void BM_ZanvelParseSorted(benchmark::State& state) {
  const std::string& text = record_file();
  for (auto _ : state) {
    auto document = zanvel::json::parse_sorted(text);
    if (!document) state.SkipWithError(document.error().to_string().c_str());
    benchmark::DoNotOptimize(document);
  }
  set_speed(state);
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = record_file();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  set_speed(state);
}

void BM_NlohmannOrderedParse(benchmark::State& state) {
  const std::string& text = record_file();
  for (auto _ : state) {
    auto document = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  set_speed(state);
}

BENCHMARK(BM_ZanvelParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZanvelParseSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannOrderedParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
