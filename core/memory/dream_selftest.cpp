#include <mutex>

#include "core/memory/dream.h"
#include "core/memory/repo.h"
#include "core/memory/selftest.h"

namespace zanvel::memory::selftest {
namespace {

struct DreamIds {
  std::string note;
  std::string inbox;
};

nlohmann::json dream_actions(const DreamIds& ids) {
  return {{"core", "- Prefers short spoken replies under two sentences"},
          {"archive", nlohmann::json::array()},
          {"delete", nlohmann::json::array()},
          {"rewrite", nlohmann::json::array()},
          {"promote",
           {{{"id", ids.inbox},
             {"kind", "preference"},
             {"title", "Keeps spoken replies under two sentences"},
             {"text", "The user wants Zanvel's spoken replies kept under two sentences."}}}},
          {"links", {{{"id", ids.note}, {"links", {"notes/keeps-spoken-replies-under-two-sentences.md"}}}}}};
}

DreamIds record_ids(MemoryStore& store) {
  DreamIds ids;
  for (const auto& item : store::list_items(store)) {
    if (ids.note.empty() && item.id.starts_with("notes/")) ids.note = item.id;
    if (ids.inbox.empty() && item.id.starts_with("inbox/") && item.text.find("two sentences") != std::string::npos) {
      ids.inbox = item.id;
    }
  }
  return ids;
}

}  // namespace

boost::asio::awaitable<bool> memory_dream_test(::zanvel::selftest::SelftestContext context) {
  auto store = repo::open_memory_store(context.home);
  store::remember(*store, "preference", "The user prefers concise voice interactions on weekdays.",
                  "Concise voice interactions", false);
  store::remember(*store, "fact", "The user mentioned their cat once while testing the microphone.", "Mentioned a cat",
                  true);
  store::remember(*store, "preference", "The user wants Zanvel's spoken replies kept under two sentences.",
                  "Short replies", true);
  const DreamIds ids = record_ids(*store);
  if (ids.note.empty() || ids.inbox.empty()) co_return false;
  StubModel model([&ids] { return dream_actions(ids); });
  const bool changed = co_await passes::run_dream(*store, model, true);
  { std::lock_guard lock(store->commit_mutex()); }
  const auto items = store::list_items(*store);
  bool any_inbox = false;
  bool any_links = false;
  for (const auto& item : items) {
    any_inbox = any_inbox || item.id.starts_with("inbox/");
    any_links = any_links || !item.links.empty();
  }
  co_return changed && !items.empty() && !any_inbox && any_links;
}

}  // namespace zanvel::memory::selftest
