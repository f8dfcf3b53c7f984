#include "core/cloud_context/inbox.h"

#include <vector>

#include "core/cloud_context/context_files.h"
#include "core/cloud_context/context_request.h"
#include "core/cloud_context/records.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::ops {

namespace {

using Json = nlohmann::ordered_json;

const std::string* string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

const std::string* non_empty_member(const Json& object, const char* key) {
  const std::string* value = string_member(object, key);
  return value != nullptr && !value->empty() ? value : nullptr;
}

std::string note_kind(const Json& call) {
  if (const std::string* kind = non_empty_member(call, "kind")) return *kind;
  return call.contains("file") || call.contains("collection") ? "saved" : "fact";
}

// Whether the note was saved.
asio::awaitable<bool> remember_note(CloudContext& store, const Json& call, const std::string& text) {
  if (const std::string* file = non_empty_member(call, "file")) co_await fetch_inbox_file(store, *file);
  const std::string* title = non_empty_member(call, "title");
  std::optional<std::string_view> title_text;
  if (title != nullptr) title_text = *title;
  co_return memory::store::remember(*store.memory, note_kind(call), text, title_text, true);
}

// Whether the item may be acknowledged: it is done, or it can never be done. Only a note that
// could not be saved waits for the next run.
asio::awaitable<bool> carry_out(CloudContext& store, std::string_view account_id, std::string_view vault_key,
                                const std::string& id, const Json& item) {
  const std::string* data = string_member(item, "data");
  if (data == nullptr) co_return true;
  auto opened = open_record(vault_key, *data, associated_text(account_id, id));
  if (!opened) {
    log::write_line("cloud context: could not open inbox item " + id);
    co_return true;
  }
  auto call = json::parse_ordered(*opened);
  if (!call || !call->is_object()) co_return true;
  const std::string* tool = string_member(*call, "tool");
  const std::string* text = string_member(*call, "text");
  if (tool == nullptr || text == nullptr) co_return true;
  if (*tool == "zanvel_task") {
    // Taken either way: a refused task is not offered again.
    if (store.task_handler) (void)(*store.task_handler)(*text);
    co_return true;
  }
  if (*tool == "zanvel_remember") co_return co_await remember_note(store, *call, *text);
  co_return true;
}

std::vector<Json> inbox_items(const Json& reply) {
  if (!reply.is_object()) return {};
  auto items = reply.find("items");
  if (items == reply.end() || !items->is_array()) return {};
  return std::vector<Json>(items->begin(), items->end());
}

}  // namespace

asio::awaitable<std::expected<void, CloudContextError>> take_inbox(std::string_view account_id, CloudContext& store,
                                                                   std::string_view vault_key) {
  auto reply = co_await context_request(*store.account, "GET", "context/inbox", std::nullopt);
  if (!reply) co_return std::unexpected(reply.error());
  auto parsed = json::parse_ordered(*reply);
  if (!parsed) co_return std::unexpected(CloudContextError::serialization(parsed.error().to_string()));
  Json acknowledged = Json::array();
  for (const Json& item : inbox_items(*parsed)) {
    if (!item.is_object()) continue;
    const std::string* id = string_member(item, "id");
    if (id == nullptr) continue;
    if (co_await carry_out(store, account_id, vault_key, *id, item)) acknowledged.push_back(*id);
  }
  if (acknowledged.empty()) co_return std::expected<void, CloudContextError>{};
  Json body = Json::object();
  body["ids"] = std::move(acknowledged);
  const std::string text = json::write_compact(body);
  auto sent = co_await context_request(*store.account, "POST", "context/inbox/ack", text);
  if (!sent) co_return std::unexpected(sent.error());
  co_return std::expected<void, CloudContextError>{};
}

}  // namespace zanvel::cloud_context::ops
