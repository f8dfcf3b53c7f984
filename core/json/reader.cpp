#include "core/json/reader.h"

#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/dom.h"

namespace zanvel::json {
namespace {

using OrderedObject = nlohmann::ordered_json::object_t;
using SortedObject = nlohmann::json::object_t;

// Indices of an object's members, hashed by key: replaces the pairwise scan once an object grows.
class MemberIndex {
 public:
  using Members = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

  void rebuild(const Members& members, std::size_t base) {
    slots_.assign(64, 0);
    count_ = 0;
    for (std::size_t i = base; i < members.size(); ++i) insert(members, base, i);
  }

  // Index of the member whose key equals `key`, or npos.
  std::size_t find(const Members& members, std::size_t base, std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t index = base + slots_[slot] - 1;
      if (members[index].first == key) return index;
    }
    return npos;
  }

  void insert(const Members& members, std::size_t base, std::size_t index) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<std::uint32_t> old(slots_.size() * 2, 0);
      old.swap(slots_);
      count_ = 0;
      for (const std::uint32_t entry : old) {
        if (entry != 0) place(members[base + entry - 1].first, entry);
      }
    }
    place(members[index].first, static_cast<std::uint32_t>(index - base + 1));
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(std::string_view key, std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash(key) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
    ++count_;
  }

  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

// Recursive-descent builder. Ordered objects collect their members on a shared stack and are
// moved into place at "}", so a key is never copied and never searched for in the object.
template <class Json>
class DomBuilder {
 public:
  DomBuilder(TextCursor& cursor, DuplicateKeys duplicates) : cursor_(cursor), duplicates_(duplicates) {}

  bool value(Json& out) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a value");
    switch (cursor_.peek()) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        out = typename Json::string_t();
        return cursor_.read_string(*out.template get_ptr<typename Json::string_t*>());
      }
      case 't': out = true; return cursor_.read_literal("true");
      case 'f': out = false; return cursor_.read_literal("false");
      case 'n': out = nullptr; return cursor_.read_literal("null");
      default: return number(out);
    }
  }

 private:
  static constexpr std::size_t kScanLimit = 16;

  bool number(Json& out) {
    const char c = cursor_.peek();
    if (c != '-' && (c < '0' || c > '9')) return cursor_.fail_at_current("expected value");
    Number number;
    if (!cursor_.read_number(number)) return false;
    switch (number.kind) {
      case Number::Kind::Signed: out = static_cast<typename Json::number_integer_t>(number.signed_value); break;
      case Number::Kind::Unsigned: out = static_cast<typename Json::number_unsigned_t>(number.unsigned_value); break;
      case Number::Kind::Float: out = number.float_value; break;
    }
    return true;
  }

  // Items collect on a shared stack and are moved at "]" into an array of their exact size.
  bool array(Json& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a list");
    if (cursor_.peek() == ']') {
      out = Json::array();
      return close();
    }
    const std::size_t base = items_.size();
    const bool ok = array_items();
    if (ok) {
      out = Json::array();
      auto& items = *out.template get_ptr<typename Json::array_t*>();
      items.reserve(items_.size() - base);
      std::move(items_.begin() + static_cast<std::ptrdiff_t>(base), items_.end(), std::back_inserter(items));
    }
    items_.resize(base);
    return ok;
  }

  bool array_items() {
    for (;;) {
      Json item;
      if (!value(item)) return false;
      items_.push_back(std::move(item));
      cursor_.skip_whitespace();
      if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a list");
      const char c = cursor_.peek();
      if (c == ']') return close();
      if (c != ',') return cursor_.fail_at_current("expected `,` or `]`");
      cursor_.advance();
    }
  }

  bool close() {
    cursor_.advance();
    cursor_.close_level();
    return true;
  }

  bool key(std::string& out) {
    if (cursor_.peek() != '"') return cursor_.fail_at_current("key must be a string");
    return cursor_.read_string(out);
  }

  bool colon() {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    if (cursor_.peek() != ':') return cursor_.fail_at_current("expected `:`");
    cursor_.advance();
    return true;
  }

  // After a member, consumes "," (true, more follow) or "}" (false in `more`).
  bool after_member(bool& more) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    const char c = cursor_.peek();
    cursor_.advance();
    if (c == '}') {
      more = false;
      return true;
    }
    if (c != ',') {
      cursor_.fail_consumed("expected `,` or `}`");
      return false;
    }
    more = true;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    return true;
  }

  bool object(Json& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    if (cursor_.peek() == '}') {
      out = Json::object();
      return close();
    }
    if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
      if (!ordered_members(out)) return false;
    } else {
      if (!sorted_members(out)) return false;
    }
    cursor_.close_level();
    return true;
  }

  bool refuse_duplicate(const std::string& name) {
    return cursor_.fail_consumed("duplicate field `" + name + "`");
  }

  bool ordered_members(Json& out) {
    const std::size_t base = members_.size();
    MemberIndex index;
    bool indexed = false;
    bool more = true;
    bool ok = true;
    while (ok && more) {
      std::string name;
      if (!key(name)) { ok = false; break; }
      std::size_t existing = MemberIndex::npos;
      if (indexed) {
        existing = index.find(members_, base, name);
      } else {
        for (std::size_t i = base; i < members_.size(); ++i) {
          if (members_[i].first == name) { existing = i; break; }
        }
      }
      if (existing != MemberIndex::npos && duplicates_ == DuplicateKeys::Refuse) {
        ok = refuse_duplicate(name);
        break;
      }
      Json item;
      if (!colon() || !value(item)) { ok = false; break; }
      if (existing != MemberIndex::npos) {
        members_[existing].second = std::move(item);
      } else {
        members_.emplace_back(std::move(name), std::move(item));
        if (indexed) {
          index.insert(members_, base, members_.size() - 1);
        } else if (members_.size() - base > kScanLimit) {
          index.rebuild(members_, base);
          indexed = true;
        }
      }
      ok = after_member(more);
    }
    if (ok) move_members_into(out, base);
    members_.resize(base);
    return ok;
  }

  void move_members_into(Json& out, std::size_t base) {
    out = Json::object();
    auto& object = *out.template get_ptr<OrderedObject*>();
    auto& storage = static_cast<typename OrderedObject::Container&>(object);
    storage.reserve(members_.size() - base);
    for (std::size_t i = base; i < members_.size(); ++i) {
      storage.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    }
  }

  bool sorted_members(Json& out) {
    out = Json::object();
    auto& object = *out.template get_ptr<SortedObject*>();
    bool more = true;
    while (more) {
      std::string name;
      if (!key(name)) return false;
      auto [slot, inserted] = object.try_emplace(std::move(name));
      if (!inserted && duplicates_ == DuplicateKeys::Refuse) return refuse_duplicate(slot->first);
      if (!colon() || !value(slot->second)) return false;
      if (!after_member(more)) return false;
    }
    return true;
  }

  TextCursor& cursor_;
  DuplicateKeys duplicates_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members_;
  std::vector<Json> items_;
};

template <class Json>
std::expected<Json, ReadError> parse_document(std::string_view text, ParseOptions options) {
  TextCursor cursor(text, options.max_depth);
  Json document;
  if (!read_value(cursor, document, options.duplicates)) return std::unexpected(cursor.take_error());
  cursor.skip_whitespace();
  if (!cursor.at_end()) {
    cursor.fail_at_current("trailing characters");
    return std::unexpected(cursor.take_error());
  }
  return document;
}

}  // namespace

bool read_value(TextCursor& cursor, nlohmann::ordered_json& out, DuplicateKeys duplicates) {
  DomBuilder<nlohmann::ordered_json> builder(cursor, duplicates);
  return builder.value(out);
}

bool read_value(TextCursor& cursor, nlohmann::json& out, DuplicateKeys duplicates) {
  DomBuilder<nlohmann::json> builder(cursor, duplicates);
  return builder.value(out);
}

std::expected<nlohmann::ordered_json, ReadError> parse_ordered(std::string_view text, ParseOptions options) {
  return parse_document<nlohmann::ordered_json>(text, options);
}

std::expected<nlohmann::json, ReadError> parse_sorted(std::string_view text, ParseOptions options) {
  return parse_document<nlohmann::json>(text, options);
}

}  // namespace zanvel::json
