#include "core/memory/query.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/files/unicode_text.h"
#include "core/memory/text.h"
#include "core/util/text.h"

namespace zanvel::memory::query {
namespace {

constexpr double kK1 = 1.5;
constexpr double kB = 0.75;
constexpr double kTitleWeight = 3;
constexpr double kPrefixWeight = 0.7;
constexpr std::size_t kShortestPrefix = 3;

// Every term of the notes, sorted, with the notes that hold it, so that a query visits only the
// notes that share a term or a term's prefix with it.
struct Posting {
  std::uint32_t note;
  std::uint64_t title;
  std::uint64_t body;
};

struct TermIndex {
  std::vector<std::string> terms;
  std::vector<std::vector<Posting>> postings;
};

TermIndex build_index(const std::vector<IndexedNote>& notes) {
  std::unordered_map<std::string_view, std::vector<Posting>> by_term;
  for (std::uint32_t i = 0; i < notes.size(); ++i) {
    for (const auto& [term, count] : notes[i].title_terms) by_term[term].push_back({i, count, 0});
    for (const auto& [term, count] : notes[i].body_terms) {
      auto& list = by_term[term];
      if (!list.empty() && list.back().note == i) {
        list.back().body = count;
      } else {
        list.push_back({i, 0, count});
      }
    }
  }
  std::vector<std::string_view> sorted;
  sorted.reserve(by_term.size());
  for (const auto& [term, list] : by_term) sorted.push_back(term);
  std::sort(sorted.begin(), sorted.end());
  TermIndex index;
  index.terms.reserve(sorted.size());
  for (const auto term : sorted) {
    index.terms.emplace_back(term);
    index.postings.push_back(std::move(by_term[term]));
  }
  return index;
}

// The index of the cache's current note list, built once per list.
std::shared_ptr<const TermIndex> index_of(const NoteList& notes) {
  static std::mutex mutex;
  static std::weak_ptr<const std::vector<IndexedNote>> indexed;
  static std::shared_ptr<const TermIndex> index;
  std::lock_guard lock(mutex);
  if (index && !indexed.owner_before(notes) && !notes.owner_before(indexed)) return index;
  index = std::make_shared<const TermIndex>(build_index(*notes));
  indexed = notes;
  return index;
}

// f = 3 × tf(title) + tf(body) of one query token, for every note.
std::vector<double> token_frequencies(const TermIndex& index, std::size_t note_count, const std::string& token) {
  std::vector<double> exact_title(note_count, 0), exact_body(note_count, 0);
  std::vector<double> prefix_title(note_count, 0), prefix_body(note_count, 0);
  const bool prefixes = files::count_chars(token) >= kShortestPrefix;
  for (auto it = std::lower_bound(index.terms.begin(), index.terms.end(), token);
       it != index.terms.end() && it->starts_with(token); ++it) {
    const bool exact = *it == token;
    if (!exact && !prefixes) break;
    for (const auto& posting : index.postings[static_cast<std::size_t>(it - index.terms.begin())]) {
      (exact ? exact_title : prefix_title)[posting.note] += static_cast<double>(posting.title);
      (exact ? exact_body : prefix_body)[posting.note] += static_cast<double>(posting.body);
    }
  }
  std::vector<double> f(note_count, 0);
  for (std::size_t i = 0; i < note_count; ++i) {
    const double title = exact_title[i] > 0 ? exact_title[i] : kPrefixWeight * prefix_title[i];
    const double body = exact_body[i] > 0 ? exact_body[i] : kPrefixWeight * prefix_body[i];
    f[i] = kTitleWeight * title + body;
  }
  return f;
}

std::vector<ScoredHit> rank_with(const std::vector<IndexedNote>& notes, const TermIndex& index,
                                 const std::vector<std::string>& tokens, std::size_t limit) {
  const double n = static_cast<double>(notes.size());
  double total_length = 0;
  for (const auto& note : notes) total_length += static_cast<double>(note.length);
  const double average = std::max(total_length / n, 1.0);
  std::vector<std::string> distinct;
  for (const auto& token : tokens) {
    if (std::find(distinct.begin(), distinct.end(), token) == distinct.end()) distinct.push_back(token);
  }
  std::vector<std::vector<double>> freq;
  std::vector<double> idf;
  for (const auto& token : distinct) {
    freq.push_back(token_frequencies(index, notes.size(), token));
    const auto df = static_cast<double>(std::count_if(freq.back().begin(), freq.back().end(), [](double f) { return f > 0; }));
    idf.push_back(df > 0 ? std::log((n - df + 0.5) / (df + 0.5) + 1) : 0);
  }
  if (std::all_of(idf.begin(), idf.end(), [](double weight) { return weight == 0; })) return {};
  std::vector<std::size_t> slots;
  for (const auto& token : tokens) {
    slots.push_back(static_cast<std::size_t>(std::find(distinct.begin(), distinct.end(), token) - distinct.begin()));
  }
  std::vector<std::pair<std::size_t, double>> scored;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double norm = kK1 * (1 - kB + kB * static_cast<double>(notes[i].length) / average);
    double score = 0;
    for (const std::size_t slot : slots) {
      const double f = freq[slot][i];
      if (f > 0 && idf[slot] > 0) score += idf[slot] * f * (kK1 + 1) / (f + norm);
    }
    if (score > 0) scored.emplace_back(i, score);
  }
  // Best score first, then newest, then cache order: a stable sort cut to the limit.
  const auto better = [&](const auto& a, const auto& b) {
    if (const auto order = std::strong_order(a.second, b.second); order != 0) return order > 0;
    const auto newer = std::strong_order(notes[a.first].entry.updated, notes[b.first].entry.updated);
    if (newer != 0) return newer > 0;
    return a.first < b.first;
  };
  const std::size_t kept = std::min(limit, scored.size());
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept), scored.end(), better);
  std::vector<ScoredHit> hits;
  hits.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) hits.push_back({notes[scored[i].first].entry, scored[i].second});
  return hits;
}

}  // namespace

std::vector<ScoredHit> rank_bm25(const std::vector<IndexedNote>& notes, std::string_view query, std::size_t limit) {
  const auto tokens = text::tokenize(query);
  if (notes.empty() || tokens.empty()) return {};
  return rank_with(notes, build_index(notes), tokens, limit);
}

std::vector<ScoredHit> rank_bm25(const NoteList& notes, std::string_view query, std::size_t limit) {
  const auto tokens = text::tokenize(query);
  if (notes->empty() || tokens.empty()) return {};
  return rank_with(*notes, *index_of(notes), tokens, limit);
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
  for (auto& hit : rank_bm25(notes, trimmed, limit)) entries.push_back(std::move(hit.entry));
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
