#include "core/proactive/recall.h"

#include <cmath>
#include <compare>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/memory/query.h"
#include "core/memory/store.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::proactive::recall {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kRestSeconds = 172800;       // two days
constexpr double kAgainSeconds = 1209600;     // fourteen days
constexpr std::size_t kSearchLimit = 40;
constexpr std::string_view kStateFile = ".recall-state.json";

std::optional<std::map<std::string, double>> read_last(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, double> last;
  for (const auto& [id, at] : value.items()) {
    if (!at.is_number()) return std::nullopt;
    last[id] = at.get<double>();
  }
  return last;
}

double last_time(const RecallState& state, const std::string& id) {
  const auto found = state.last.find(id);
  return found == state.last.end() ? 0.0 : found->second;
}

// Total order with NaN above every number.
bool before(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return a < b;
}

RecallState read_state(const std::filesystem::path& file, double now) {
  auto bytes = util::read_file_if_present(file);
  if (bytes && !*bytes) return RecallState{now, {}};
  if (bytes) {
    if (auto state = parse_recall_state(**bytes)) return std::move(*state);
  }
  (void)util::keep_bad_file("proactive", file, bytes ? "not a recall state" : bytes.error().to_string());
  return RecallState{now, {}};
}

}  // namespace

std::optional<RecallState> parse_recall_state(std::string_view text) {
  auto parsed = json::parse_ordered(text);
  if (!parsed) return std::nullopt;
  RecallState state;
  if (parsed->is_array()) {
    if (parsed->size() != 2 || !(*parsed)[0].is_number()) return std::nullopt;
    auto last = read_last((*parsed)[1]);
    if (!last) return std::nullopt;
    return RecallState{(*parsed)[0].get<double>(), std::move(*last)};
  }
  if (!parsed->is_object()) return std::nullopt;
  if (const auto since = parsed->find("since"); since != parsed->end()) {
    if (!since->is_number()) return std::nullopt;
    state.since = since->get<double>();
  }
  if (const auto last = parsed->find("last"); last != parsed->end()) {
    auto read = read_last(*last);
    if (!read) return std::nullopt;
    state.last = std::move(*read);
  }
  return state;
}

std::string serialize_recall_state(const RecallState& state) {
  const auto number = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
  Json last = Json::object();
  for (const auto& [id, at] : state.last) last[id] = number(at);
  Json out = Json::object();
  out["since"] = number(state.since);
  out["last"] = std::move(last);
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SavedItem> pick_saved_item(ProactiveStore& store, std::string_view query, double now) {
  std::lock_guard lock(store.memory_mutex());
  const auto memory = store.memory_locked();
  if (!memory) return std::nullopt;
  const std::filesystem::path file = memory->root() / kStateFile;
  RecallState state = read_state(file, now);

  std::vector<memory::MemoryEntry> rested;
  for (auto& item : memory::store::list_items(*memory)) {
    if (item.id.starts_with("inbox/") || item.kind == "meeting") continue;
    if (!(now - item.updated > kRestSeconds)) continue;
    rested.push_back(std::move(item));
  }
  if (rested.empty()) return std::nullopt;
  if (std::ranges::any_of(rested, [](const auto& item) { return item.kind == "saved"; })) {
    std::erase_if(rested, [](const auto& item) { return item.kind != "saved"; });
  }
  std::erase_if(rested, [&state, now](const auto& item) { return !(now - last_time(state, item.id) > kAgainSeconds); });
  if (rested.empty()) return std::nullopt;

  std::unordered_set<std::string> ids;
  for (const auto& item : rested) ids.insert(item.id);
  const memory::MemoryEntry* chosen = nullptr;
  const auto ranked = memory::query::search_items(*memory, query, kSearchLimit);
  for (const auto& hit : ranked) {
    if (!ids.contains(hit.id)) continue;
    chosen = &*std::ranges::find(rested, hit.id, &memory::MemoryEntry::id);
    break;
  }
  if (chosen == nullptr) {
    chosen = &rested.front();
    for (const auto& item : rested) {
      const double a = last_time(state, item.id);
      const double b = last_time(state, chosen->id);
      if (before(a, b) || (!before(b, a) && before(item.updated, chosen->updated))) chosen = &item;
    }
  }
  state.last[chosen->id] = now;
  (void)util::atomic_write::write_file_atomic(file, serialize_recall_state(state));
  return SavedItem{chosen->title, chosen->text};
}

}  // namespace zanvel::proactive::recall
