#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/document.h"
#include "core/json/reader.h"

namespace zanvel::json {
namespace {

// Bump allocation into blocks the document keeps; nothing is freed before the document goes.
class Arena {
 public:
  Arena(std::vector<std::unique_ptr<std::byte[]>>& blocks, std::size_t first_block)
      : blocks_(blocks), next_block_(first_block) {}

  template <class T>
  T* copy(const T* from, std::size_t count) {
    if (count == 0) return nullptr;
    void* place = allocate(sizeof(T) * count, alignof(T));
    std::memcpy(place, from, sizeof(T) * count);
    return static_cast<T*>(place);
  }

 private:
  void* allocate(std::size_t bytes, std::size_t align) {
    std::size_t start = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || start + bytes > size_) {
      size_ = std::max(next_block_, bytes);
      next_block_ = size_ * 2;
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size_));
      start = 0;
    }
    used_ = start + bytes;
    return blocks_.back().get() + start;
  }

  std::vector<std::unique_ptr<std::byte[]>>& blocks_;
  std::size_t next_block_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

// Positions of an object's members on the member stack, hashed by key, for objects too large
// for a pairwise scan.
class KeyIndex {
 public:
  void rebuild(const std::vector<Member>& members, std::size_t base) {
    slots_.assign(64, 0);
    count_ = 0;
    for (std::size_t i = base; i < members.size(); ++i) insert(members, base, i);
  }

  std::size_t find(const std::vector<Member>& members, std::size_t base, std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t index = base + slots_[slot] - 1;
      if (members[index].key == key) return index;
    }
    return npos;
  }

  void insert(const std::vector<Member>& members, std::size_t base, std::size_t index) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<std::size_t> old(slots_.size() * 2, 0);
      old.swap(slots_);
      count_ = 0;
      for (const std::size_t entry : old) {
        if (entry != 0) place(members[base + entry - 1].key, entry);
      }
    }
    place(members[index].key, index - base + 1);
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(std::string_view key, std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash(key) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
    ++count_;
  }

  std::vector<std::size_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace

// Recursive descent over the same cursor calls, in the same order, as the nlohmann builder,
// so that every text is refused with the same error at the same place.
class DocumentBuilder {
 public:
  DocumentBuilder(TextCursor& cursor, Document& document, std::size_t text_size, DuplicateKeys duplicates)
      : cursor_(cursor), arena_(document.blocks_, first_block_for(text_size)), duplicates_(duplicates) {}

  static Value& root_of(Document& document) { return document.root_; }

  bool value(Value& out) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a value");
    switch (cursor_.peek()) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': return string(out);
      case 't': set_boolean(out, true); return cursor_.read_literal("true");
      case 'f': set_boolean(out, false); return cursor_.read_literal("false");
      case 'n': out.kind_ = Value::Kind::Null; return cursor_.read_literal("null");
      default: return number(out);
    }
  }

 private:
  static constexpr std::size_t kScanLimit = 16;

  // Enough for the tree of most texts in one block: values and members take about two and a
  // half times the bytes of the text that writes them.
  static std::size_t first_block_for(std::size_t text_size) { return std::max<std::size_t>(1024, text_size * 3); }

  static void set_boolean(Value& out, bool value) {
    out.kind_ = Value::Kind::Boolean;
    out.boolean_ = value;
  }

  bool read_text(std::string_view& out) {
    scratch_.clear();
    if (!cursor_.read_string(scratch_)) return false;
    out = {arena_.copy(scratch_.data(), scratch_.size()), scratch_.size()};
    return true;
  }

  bool string(Value& out) {
    std::string_view text;
    if (!read_text(text)) return false;
    out.kind_ = Value::Kind::String;
    out.text_ = text.data();
    out.size_ = text.size();
    return true;
  }

  bool number(Value& out) {
    const char c = cursor_.peek();
    if (c != '-' && (c < '0' || c > '9')) return cursor_.fail_at_current("expected value");
    Number number;
    if (!cursor_.read_number(number)) return false;
    switch (number.kind) {
      case Number::Kind::Signed: out.kind_ = Value::Kind::Signed; out.signed_ = number.signed_value; break;
      case Number::Kind::Unsigned: out.kind_ = Value::Kind::Unsigned; out.unsigned_ = number.unsigned_value; break;
      case Number::Kind::Float: out.kind_ = Value::Kind::Float; out.float_ = number.float_value; break;
    }
    return true;
  }

  bool close() {
    cursor_.advance();
    cursor_.close_level();
    return true;
  }

  bool array(Value& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a list");
    out.kind_ = Value::Kind::Array;
    out.size_ = 0;
    out.item_array_ = nullptr;
    if (cursor_.peek() == ']') return close();
    const std::size_t base = items_.size();
    const bool ok = array_items();
    if (ok) {
      out.size_ = items_.size() - base;
      out.item_array_ = arena_.copy(items_.data() + base, out.size_);
    }
    items_.resize(base);
    return ok;
  }

  bool array_items() {
    for (;;) {
      Value item;
      if (!value(item)) return false;
      items_.push_back(item);
      cursor_.skip_whitespace();
      if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a list");
      const char c = cursor_.peek();
      if (c == ']') return close();
      if (c != ',') return cursor_.fail_at_current("expected `,` or `]`");
      cursor_.advance();
    }
  }

  bool key(std::string_view& out) {
    if (cursor_.peek() != '"') return cursor_.fail_at_current("key must be a string");
    return read_text(out);
  }

  bool colon() {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    if (cursor_.peek() != ':') return cursor_.fail_at_current("expected `:`");
    cursor_.advance();
    return true;
  }

  // After a member, consumes "," (more follow) or "}" (`more` false).
  bool after_member(bool& more) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    const char c = cursor_.peek();
    cursor_.advance();
    if (c == '}') {
      more = false;
      return true;
    }
    if (c != ',') return cursor_.fail_consumed("expected `,` or `}`");
    more = true;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    return true;
  }

  bool object(Value& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    out.kind_ = Value::Kind::Object;
    out.size_ = 0;
    out.member_array_ = nullptr;
    if (cursor_.peek() == '}') return close();
    if (!object_members(out)) return false;
    cursor_.close_level();
    return true;
  }

  std::size_t existing_member(const KeyIndex& index, std::size_t base, std::string_view name, bool indexed) const {
    if (indexed) return index.find(members_, base, name);
    for (std::size_t i = base; i < members_.size(); ++i) {
      if (members_[i].key == name) return i;
    }
    return KeyIndex::npos;
  }

  bool object_members(Value& out) {
    const std::size_t base = members_.size();
    KeyIndex index;
    bool indexed = false;
    bool more = true;
    bool ok = true;
    while (ok && more) {
      std::string_view name;
      if (!key(name)) { ok = false; break; }
      const std::size_t existing = existing_member(index, base, name, indexed);
      if (existing != KeyIndex::npos && duplicates_ == DuplicateKeys::Refuse) {
        ok = cursor_.fail_consumed("duplicate field `" + std::string(name) + "`");
        break;
      }
      Value item;
      if (!colon() || !value(item)) { ok = false; break; }
      if (existing != KeyIndex::npos) {
        members_[existing].value = item;
      } else {
        members_.push_back({name, item});
        if (indexed) {
          index.insert(members_, base, members_.size() - 1);
        } else if (members_.size() - base > kScanLimit) {
          index.rebuild(members_, base);
          indexed = true;
        }
      }
      ok = after_member(more);
    }
    if (ok) {
      out.size_ = members_.size() - base;
      out.member_array_ = arena_.copy(members_.data() + base, out.size_);
    }
    members_.resize(base);
    return ok;
  }

  TextCursor& cursor_;
  Arena arena_;
  DuplicateKeys duplicates_;
  std::string scratch_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

std::expected<Document, ReadError> parse(std::string_view text, ParseOptions options) {
  TextCursor cursor(text, options.max_depth);
  Document document;
  DocumentBuilder builder(cursor, document, text.size(), options.duplicates);
  if (!builder.value(DocumentBuilder::root_of(document))) return std::unexpected(cursor.take_error());
  cursor.skip_whitespace();
  if (!cursor.at_end()) {
    cursor.fail_at_current("trailing characters");
    return std::unexpected(cursor.take_error());
  }
  return document;
}

}  // namespace zanvel::json
