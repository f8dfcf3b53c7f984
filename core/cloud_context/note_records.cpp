#include "core/cloud_context/note_records.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/json/writer.h"
#include "core/util/crypto.h"

namespace zanvel::cloud_context {

std::string note_record_id(const std::string& note_id) { return "note:" + util::sha256_hex(note_id).substr(0, 32); }

nlohmann::json note_value(const memory::MemoryEntry& note) {
  // Member by member: a braced initializer copies every value twice.
  nlohmann::json value = nlohmann::json::object();
  value["id"] = note.id;
  value["kind"] = note.kind;
  value["text"] = note.text;
  value["title"] = note.title;
  value["updated"] = std::isfinite(note.updated) ? nlohmann::json(note.updated) : nlohmann::json(nullptr);
  return value;
}

bool NoteRecords::same_fields(const Kept& kept, const memory::MemoryEntry& note) {
  // Bit for bit: -0.0 and 0.0 compare equal but are written differently.
  return std::bit_cast<std::uint64_t>(kept.updated) == std::bit_cast<std::uint64_t>(note.updated) &&
         kept.kind == note.kind && kept.title == note.title && kept.text == note.text;
}

NoteRecords::Kept NoteRecords::build(const memory::MemoryEntry& note) {
  std::string plaintext = json::write_compact(note_value(note));
  std::string fingerprint = util::sha256_hex(plaintext);
  return Kept{note.kind, note.title, note.text, note.updated,
              UploadItem{note_record_id(note.id), std::move(plaintext), std::move(fingerprint), std::nullopt}, 0};
}

std::vector<UploadItem> NoteRecords::items(const std::vector<memory::MemoryEntry>& notes) {
  ++run_;
  std::vector<UploadItem> items;
  items.reserve(notes.size());
  for (const auto& note : notes) {
    auto [kept, added] = by_note_id_.try_emplace(note.id);
    if (added || !same_fields(kept->second, note)) kept->second = build(note);
    kept->second.run = run_;
    items.push_back(kept->second.item);
  }
  if (by_note_id_.size() > notes.size()) std::erase_if(by_note_id_, [this](const auto& kept) { return kept.second.run != run_; });
  return items;
}

}  // namespace zanvel::cloud_context
