#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/document.h"
#include "core/json/member_stack.h"
#include "core/json/reader.h"
#include "core/json/tree_walk.h"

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

}  // namespace

// Builds the tree for the reader's walk: strings and keys are read into a scratch buffer and
// copied into the arena, arrays and objects are copied there from the walk's stacks at their end.
class DocumentBuilder {
 public:
  using Value = json::Value;
  using Object = MemberStack<Member>::Object;
  // A member already there, or the key of a new one; its value.
  struct Place {
    std::size_t existing;
    std::string_view key;
    Value value;
    bool duplicate;
  };

  DocumentBuilder(Document& document, std::size_t text_size) : arena_(document.blocks_, first_block_for(text_size)) {}

  static Value& root_of(Document& document) { return document.root_; }

  void set_null(Value& out) { out.kind_ = Value::Kind::Null; }

  void set_boolean(Value& out, bool value) {
    out.kind_ = Value::Kind::Boolean;
    out.boolean_ = value;
  }

  void set_number(Value& out, const Number& number) {
    switch (number.kind) {
      case Number::Kind::Signed: out.kind_ = Value::Kind::Signed; out.signed_ = number.signed_value; break;
      case Number::Kind::Unsigned: out.kind_ = Value::Kind::Unsigned; out.unsigned_ = number.unsigned_value; break;
      case Number::Kind::Float: out.kind_ = Value::Kind::Float; out.float_ = number.float_value; break;
    }
  }

  std::string& string_buffer(Value&) {
    scratch_.clear();
    return scratch_;
  }

  void string_read(Value& out) {
    out.kind_ = Value::Kind::String;
    out.text_ = arena_.copy(scratch_.data(), scratch_.size());
    out.size_ = scratch_.size();
  }

  void set_array(Value& out, std::span<Value> items) {
    out.kind_ = Value::Kind::Array;
    out.size_ = items.size();
    out.item_array_ = arena_.copy(items.data(), items.size());
  }

  void set_empty_object(Value& out) {
    out.kind_ = Value::Kind::Object;
    out.size_ = 0;
    out.member_array_ = nullptr;
  }

  Object open_object(Value&) { return members_.open(); }

  std::string& key_buffer(Place&) {
    scratch_.clear();
    return scratch_;
  }

  void place_key(Object& object, Place& place) {
    place.existing = members_.find(object, scratch_);
    place.duplicate = place.existing != kNoMember;
    if (!place.duplicate) place.key = {arena_.copy(scratch_.data(), scratch_.size()), scratch_.size()};
  }

  static Value& member_value(Place& place) { return place.value; }

  void set_member(Object& object, Place& place) {
    if (place.duplicate) {
      members_.at(place.existing).value = place.value;
    } else {
      members_.add(object, place.key, place.value);
    }
  }

  void close_object(Value& out, Object& object, bool whole) {
    if (whole) {
      const auto members = members_.members_of(object);
      out.kind_ = Value::Kind::Object;
      out.size_ = members.size();
      out.member_array_ = arena_.copy(members.data(), members.size());
    }
    members_.close(object);
  }

 private:
  // Enough for the tree of most texts in one block: values and members take about two and a
  // half times the bytes of the text that writes them.
  static std::size_t first_block_for(std::size_t text_size) { return std::max<std::size_t>(1024, text_size * 3); }

  Arena arena_;
  std::string scratch_;
  MemberStack<Member> members_;
};

std::expected<Document, ReadError> parse(std::string_view text, ParseOptions options) {
  TextCursor cursor(text, options.max_depth);
  Document document;
  TreeWalk<DocumentBuilder> walk(cursor, options.duplicates, document, text.size());
  if (!walk.text(DocumentBuilder::root_of(document))) return std::unexpected(cursor.take_error());
  return document;
}

}  // namespace zanvel::json
