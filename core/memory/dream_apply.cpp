#include <chrono>
#include <map>
#include <set>

#include "core/files/unicode_text.h"
#include "core/json/members.h"
#include "core/log/log.h"
#include "core/memory/dream.h"
#include "core/memory/read_text.h"
#include "core/memory/sessions.h"
#include "core/util/text.h"
#include "core/util/wall_clock.h"

namespace zanvel::memory::dream {

using json::string_member;
using json::array_member;
namespace {

constexpr std::size_t kArchiveTextChars = 180;
constexpr std::size_t kMaxLinks = 4;

bool file_exists(const std::filesystem::path& path) {
  std::error_code code;
  (void)std::filesystem::symlink_status(path, code);
  return !code;
}

// One run of the application. Archived notes are removed only once ARCHIVE.md holds their lines,
// and a promoted inbox note only once its new note is written, so no failed write loses a note.
class Application {
 public:
  Application(MemoryState& state, const std::vector<MemoryEntry>& notes, const std::vector<std::string>& inbox_ids)
      : state_(state), inbox_ids_(inbox_ids) {
    for (const auto& note : notes) known_.emplace(note.id, &note);
    const double now = util::unix_now();
    now_ = now;
    date_ = passes::local_date(now);
  }

  bool run(const nlohmann::json& reply) {
    if (const auto core = string_member(reply, "core"); core && !util::trim_whitespace(*core).empty()) {
      changed_ = store::write_core_if_changed(state_.core, *core) || changed_;
    }
    archive_listed(reply);
    delete_duplicates(reply);
    rewrite_notes(reply);
    promote_inbox(reply);
    archive_not_kept();
    write_archive();
    set_links(reply);
    state_.cache.drop();
    return changed_;
  }

 private:
  const MemoryEntry* known(const std::string& id) const {
    const auto it = known_.find(id);
    return it == known_.end() ? nullptr : it->second;
  }

  void archive(const MemoryEntry& note, const std::filesystem::path& path, std::string_view reason) {
    lines_.push_back("- " + date_ + " (" + note.id + "): " + note.title + " \u2014 " +
                     std::string(files::first_chars(note.text, kArchiveTextChars)) + " [" + std::string(reason) + "]");
    pending_.push_back(path);
    removed_.insert(note.id);
  }

  void archive_listed(const nlohmann::json& reply) {
    for (const auto& item : array_member(reply, "archive")) {
      const auto id = string_member(item, "id");
      const MemoryEntry* note = id ? known(*id) : nullptr;
      if (note == nullptr || removed_.contains(*id)) continue;
      const auto path = passes::note_path(state_.root, *id);
      if (!path || !file_exists(*path)) continue;
      archive(*note, *path, store::redact_text(string_member(item, "reason").value_or("archived")));
    }
  }

  void delete_duplicates(const nlohmann::json& reply) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> deleting;
    for (const auto& item : array_member(reply, "delete")) {
      auto id = string_member(item, "id");
      auto survivor = string_member(item, "duplicate_of");
      if (!id || !survivor) continue;
      deleting.insert(*id);
      pairs.emplace_back(std::move(*id), std::move(*survivor));
    }
    for (const auto& [id, survivor] : pairs) {
      if (!known(id) || !known(survivor) || survivor == id || deleting.contains(survivor)) continue;
      const auto path = passes::note_path(state_.root, id);
      std::error_code ignored;
      if (path && std::filesystem::remove(*path, ignored)) changed_ = true;
    }
  }

  void rewrite_notes(const nlohmann::json& reply) {
    for (const auto& item : array_member(reply, "rewrite")) {
      const auto id = string_member(item, "id");
      const MemoryEntry* note = id ? known(*id) : nullptr;
      const auto raw = string_member(item, "text");
      if (note == nullptr || !raw || removed_.contains(*id)) continue;
      const std::string text = store::redact_text(*raw);
      const auto path = passes::note_path(state_.root, *id);
      if (text.empty() || !path || !file_exists(*path)) continue;
      std::string title = store::clean_title(string_member(item, "title").value_or(""));
      if (title.empty()) title = note->title;
      if (store::write_file_atomic(*path, store::render_note(note->kind, title, now_, text, note->links))) {
        changed_ = true;
      }
    }
  }

  void promote_inbox(const nlohmann::json& reply) {
    for (const auto& item : array_member(reply, "promote")) {
      const auto id = string_member(item, "id");
      if (!id || std::find(inbox_ids_.begin(), inbox_ids_.end(), *id) == inbox_ids_.end()) continue;
      const MemoryEntry* note = known(*id);
      if (note == nullptr || removed_.contains(*id) || promoted_.contains(*id)) continue;
      const auto path = passes::note_path(state_.root, *id);
      if (!path || !file_exists(*path)) continue;
      auto text = string_member(item, "text");
      if (!text || store::redact_text(*text).empty()) text = note->text;
      std::string kind = note->kind;
      if (kind != "saved") {
        if (const auto given = string_member(item, "kind")) kind = files::to_lower(*given);
      }
      const std::string title = string_member(item, "title").value_or(note->title);
      state_.cache.drop();
      const auto written = store::write_note(state_.folders, state_.cache, kind, title, *text, now_, false, *id);
      state_.cache.drop();
      if (!written) continue;  // not kept: archived below
      std::error_code ignored;
      std::filesystem::remove(*path, ignored);
      promoted_.insert(*id);
      changed_ = true;
    }
  }

  void archive_not_kept() {
    for (const auto& id : inbox_ids_) {
      const MemoryEntry* note = known(id);
      if (note == nullptr || promoted_.contains(id) || removed_.contains(id)) continue;
      if (const auto path = passes::note_path(state_.root, id)) archive(*note, *path, "not kept from inbox");
    }
  }

  void write_archive() {
    if (lines_.empty()) return;
    const auto stored = read_text(state_.archive);
    if (!stored) {
      log::write_line("memory: dream kept the notes it could not archive: " + stored.error().message());
      return;
    }
    std::string text = stored->value_or("# Archive\n");
    if (!text.ends_with('\n')) text += '\n';
    for (const auto& line : lines_) text += line + "\n";
    if (auto written = store::write_file_atomic(state_.archive, text); !written) {
      log::write_line("memory: dream kept the notes it could not archive: " + written.error().message);
      return;
    }
    changed_ = true;
    for (const auto& path : pending_) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }

  void set_links(const nlohmann::json& reply) {
    state_.cache.drop();
    std::set<std::string> stored;
    for (const auto& note : *store::load_notes(state_.folders, state_.cache)) {
      if (!note.entry.id.starts_with("inbox/")) stored.insert(note.entry.id);
    }
    for (const auto& item : array_member(reply, "links")) {
      const auto id = string_member(item, "id");
      if (!id || !stored.contains(*id) || !item.contains("links") || !item["links"].is_array()) continue;
      const auto path = passes::note_path(state_.root, *id);
      const auto note = path ? store::read_note(*path, *id) : std::nullopt;
      if (!note) continue;
      std::vector<std::string> links;
      for (const auto& link : item["links"]) {
        if (links.size() >= kMaxLinks) break;
        if (!link.is_string()) continue;
        const auto target = link.get<std::string>();
        if (target == *id || !stored.contains(target) || std::find(links.begin(), links.end(), target) != links.end()) {
          continue;
        }
        links.push_back(target);
      }
      if (links == note->links) continue;
      if (store::write_file_atomic(*path, store::render_note(note->kind, note->title, note->updated, note->text, links))) {
        changed_ = true;
      }
    }
  }

  MemoryState& state_;
  const std::vector<std::string>& inbox_ids_;
  std::map<std::string, const MemoryEntry*> known_;
  std::set<std::string> removed_;
  std::set<std::string> promoted_;
  std::vector<std::string> lines_;
  std::vector<std::filesystem::path> pending_;
  std::string date_;
  double now_ = 0;
  bool changed_ = false;
};

}  // namespace

bool apply_dream_actions(MemoryState& state, const nlohmann::json& reply, const std::vector<MemoryEntry>& notes,
                         const std::vector<std::string>& inbox_ids) {
  if (!reply.is_object()) return false;
  return Application(state, notes, inbox_ids).run(reply);
}

}  // namespace zanvel::memory::dream
