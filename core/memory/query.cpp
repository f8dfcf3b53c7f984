#include "core/memory/query.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <unordered_map>

#include "core/memory/text.h"
#include "core/util/text.h"

namespace zanvel::memory::query {
namespace {

constexpr double kK1 = 1.5;
constexpr double kB = 0.75;
constexpr double kTitleWeight = 3;
constexpr double kPrefixWeight = 0.7;
constexpr std::size_t kShortestPrefix = 3;

double field_frequency(const TermCounts& field, const std::string& token) {
  if (const auto it = field.find(token); it != field.end()) return static_cast<double>(it->second);
  if (token.size() < kShortestPrefix) return 0;
  double sum = 0;
  for (const auto& [term, count] : field) {
    if (term.size() >= token.size() && term.compare(0, token.size(), token) == 0) sum += static_cast<double>(count);
  }
  return kPrefixWeight * sum;
}

// Combined title and body frequency of each distinct token, per note.
struct Frequencies {
  std::vector<std::string> distinct;
  std::vector<std::vector<double>> per_note;  // [note][distinct token]
};

Frequencies frequencies(const std::vector<IndexedNote>& notes, const std::vector<std::string>& tokens) {
  Frequencies out;
  for (const auto& token : tokens) {
    if (std::find(out.distinct.begin(), out.distinct.end(), token) == out.distinct.end()) out.distinct.push_back(token);
  }
  out.per_note.reserve(notes.size());
  for (const auto& note : notes) {
    std::vector<double> row;
    row.reserve(out.distinct.size());
    for (const auto& token : out.distinct) {
      row.push_back(kTitleWeight * field_frequency(note.title_terms, token) + field_frequency(note.body_terms, token));
    }
    out.per_note.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::vector<ScoredHit> rank_bm25(const std::vector<IndexedNote>& notes, std::string_view query, std::size_t limit) {
  const auto tokens = text::tokenize(query);
  if (notes.empty() || tokens.empty()) return {};
  const double n = static_cast<double>(notes.size());
  double total_length = 0;
  for (const auto& note : notes) total_length += static_cast<double>(note.length);
  const double average = std::max(total_length / n, 1.0);
  const Frequencies freq = frequencies(notes, tokens);
  std::vector<double> idf(freq.distinct.size(), 0);
  bool any_weight = false;
  for (std::size_t t = 0; t < freq.distinct.size(); ++t) {
    double df = 0;
    for (const auto& row : freq.per_note) df += row[t] > 0 ? 1 : 0;
    if (df == 0) continue;
    idf[t] = std::log((n - df + 0.5) / (df + 0.5) + 1);
    any_weight = true;
  }
  if (!any_weight) return {};
  std::vector<std::size_t> query_slots;
  for (const auto& token : tokens) {
    query_slots.push_back(static_cast<std::size_t>(
        std::find(freq.distinct.begin(), freq.distinct.end(), token) - freq.distinct.begin()));
  }
  std::vector<ScoredHit> hits;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double norm = kK1 * (1 - kB + kB * static_cast<double>(notes[i].length) / average);
    double score = 0;
    for (const std::size_t slot : query_slots) {
      const double f = freq.per_note[i][slot];
      if (f > 0 && idf[slot] > 0) score += idf[slot] * f * (kK1 + 1) / (f + norm);
    }
    if (score > 0) hits.push_back({notes[i].entry, score});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const ScoredHit& a, const ScoredHit& b) {
    if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
    return std::strong_order(a.entry.updated, b.entry.updated) > 0;
  });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

NoteList clone_entries(MemoryStore& store) {
  return store
      .with_state(FolderAccess::Shared, [](MemoryState& state) { return store::load_notes(state.folders, state.cache); })
      .value_or(std::make_shared<const std::vector<IndexedNote>>());
}

std::vector<MemoryEntry> search_items(MemoryStore& store, std::string_view query, std::size_t limit) {
  const std::string_view trimmed = util::trim_whitespace(query);
  if (trimmed.empty() || trimmed == "*") {
    auto items = store::list_items(store);
    if (items.size() > limit) items.resize(limit);
    return items;
  }
  const NoteList notes = clone_entries(store);
  std::vector<MemoryEntry> entries;
  for (auto& hit : rank_bm25(*notes, trimmed, limit)) entries.push_back(std::move(hit.entry));
  return entries;
}

}  // namespace zanvel::memory::query

namespace zanvel::memory::format {

nlohmann::ordered_json entries_to_json(const std::vector<MemoryEntry>& entries) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    out.push_back({{"id", entry.id},
                   {"kind", entry.kind},
                   {"links", entry.links},
                   {"text", entry.text},
                   {"title", entry.title},
                   {"updated", store::whole_seconds(entry.updated)}});
  }
  return out;
}

}  // namespace zanvel::memory::format
