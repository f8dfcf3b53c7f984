// Reading speed of the strict reader on ~1 MiB of records: parse (its own tree), parse_ordered
// and parse_sorted (the nlohmann trees the other callers take), side by side with nlohmann::json,
// RapidJSON validating UTF-8 with full-precision doubles (as strict as the reader on strings and
// numbers), RapidJSON's default and simdjson's DOM, in alternating rounds in one process. Each
// reader builds its own whole tree of the text. Goal: parse at most 1.0x the validating RapidJSON.
// Usage: json_read [ROUNDS] (default 60). Exits 1 when a goal is missed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <simdjson.h>

#include "bench/verdict.h"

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

void fail(const std::string& what) {
  std::fprintf(stderr, "json_read: %s\n", what.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string& text = record_file();
  // simdjson reads from a padded copy; making it is not part of its reading.
  const simdjson::padded_string padded(text);
  simdjson::dom::parser simd_parser;
  const auto ours = [&] {
    auto document = zanvel::json::parse(text);
    if (!document) fail(document.error().to_string());
  };
  const auto ours_ordered = [&] {
    auto document = zanvel::json::parse_ordered(text);
    if (!document) fail(document.error().to_string());
  };
  const auto ours_sorted = [&] {
    auto document = zanvel::json::parse_sorted(text);
    if (!document) fail(document.error().to_string());
  };
  const auto nlohmann_dom = [&] { auto document = nlohmann::json::parse(text); };
  const auto rapid_validating = [&] {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (document.HasParseError()) fail("RapidJSON refused the text");
  };
  const auto rapid_default = [&] {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) fail("RapidJSON refused the text");
  };
  const auto simd_dom = [&] {
    simdjson::dom::element document;
    if (simd_parser.parse(padded).get(document) != simdjson::SUCCESS) fail("simdjson refused the text");
  };
  const std::vector<std::function<void()>> readers = {ours, ours_ordered, ours_sorted, nlohmann_dom, rapid_validating, rapid_default, simd_dom};
  constexpr std::size_t kValidatingRapid = 4;
  const char* const names[] = {"zanvel::json::parse", "zanvel::json::parse_ordered", "zanvel::json::parse_sorted", "nlohmann::json::parse",
                               "RapidJSON, full precision + UTF-8 check", "RapidJSON, default", "simdjson DOM"};
  zanvel::bench::alternating_rounds(3, readers);  // warms caches and allocators
  const auto times = zanvel::bench::alternating_rounds(rounds, readers);
  std::printf("%zu bytes of records, %d alternating rounds, median ms:\n", text.size(), rounds);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    std::printf("  %-42s %7.3f ms  (%.2fx the validating RapidJSON)\n", names[i], zanvel::bench::median(times[i]),
                zanvel::bench::paired_ratio(times[i], times[kValidatingRapid]));
  }
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("parse / validating RapidJSON", zanvel::bench::paired_ratio(times[0], times[kValidatingRapid]), 1.0);
  return verdicts.exit_code();
}
