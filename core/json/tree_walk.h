// The reader's one walk over JSON text: recursive descent on a TextCursor that checks the grammar,
// the nesting budget and duplicate keys and places every error, while a Tree builds the values.
// Every tree type is read through it, so each refuses a text with the same error at the same place.
// One walk belongs to one reading; not thread-safe.
//
// A Tree gives:
//   Value                                      a value being built; default-constructible
//   set_null(Value&), set_boolean(Value&, bool), set_number(Value&, const Number&)
//   std::string& string_buffer(Value&)          where the string's text is read, then
//   string_read(Value&)                         once it is there
//   set_array(Value&, std::span<Value> items)   the items, which it may move from
//   set_empty_object(Value&)
//   Object open_object(Value&)                  an object with members to come
//   Place                                      one member being read; default-constructible
//   std::string& key_buffer(Place&)             where the member's key is read, then
//   place_key(Object&, Place&)                  finds it in the object and sets the place's
//                                               `duplicate`; a duplicate leaves the buffer as it is
//   Value& member_value(Place&)                 where the member's value is read, then
//   set_member(Object&, Place&)                 once it is there
//   close_object(Value&, Object&, bool whole)   after the last member, or after a failure
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/json/cursor.h"
#include "core/json/reader.h"

namespace zanvel::json {

template <class Tree>
class TreeWalk {
 public:
  using Value = typename Tree::Value;

  // The walk's own tree is made from `tree_parts`.
  template <class... TreeParts>
  TreeWalk(TextCursor& cursor, DuplicateKeys duplicates, TreeParts&&... tree_parts)
      : cursor_(cursor), tree_(std::forward<TreeParts>(tree_parts)...), duplicates_(duplicates) {}

  // Reads the value at the cursor (white space before it is skipped) into `out`.
  bool value(Value& out) {
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a value");
    switch (cursor_.peek()) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': return string(out);
      case 't': tree_.set_boolean(out, true); return cursor_.read_literal("true");
      case 'f': tree_.set_boolean(out, false); return cursor_.read_literal("false");
      case 'n': tree_.set_null(out); return cursor_.read_literal("null");
      default: return number(out);
    }
  }

  // Reads a whole text: one value, then nothing but white space.
  bool text(Value& out) {
    if (!value(out)) return false;
    cursor_.skip_whitespace();
    if (!cursor_.at_end()) return cursor_.fail_at_current("trailing characters");
    return true;
  }

 private:
  bool string(Value& out) {
    if (!cursor_.read_string(tree_.string_buffer(out))) return false;
    tree_.string_read(out);
    return true;
  }

  bool number(Value& out) {
    const char c = cursor_.peek();
    if (c != '-' && (c < '0' || c > '9')) return cursor_.fail_at_current("expected value");
    Number number;
    if (!cursor_.read_number(number)) return false;
    tree_.set_number(out, number);
    return true;
  }

  bool close() {
    cursor_.advance();
    cursor_.close_level();
    return true;
  }

  // Items collect on a stack shared by every level until their "]".
  bool array(Value& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing a list");
    if (cursor_.peek() == ']') {
      tree_.set_array(out, {});
      return close();
    }
    const std::size_t base = items_.size();
    const bool ok = array_items();
    if (ok) tree_.set_array(out, std::span<Value>(items_).subspan(base));
    items_.resize(base);
    return ok;
  }

  bool array_items() {
    for (;;) {
      Value item;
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

  // Kept inside value(): one call less a level is measurable on large texts.
  [[gnu::always_inline]] bool object(Value& out) {
    cursor_.advance();
    if (!cursor_.open_level()) return false;
    cursor_.skip_whitespace();
    if (cursor_.at_end()) return cursor_.fail_eof("EOF while parsing an object");
    if (cursor_.peek() == '}') {
      tree_.set_empty_object(out);
      return close();
    }
    auto object = tree_.open_object(out);
    const bool ok = members(object);
    tree_.close_object(out, object, ok);
    if (!ok) return false;
    cursor_.close_level();
    return true;
  }

  bool members(typename Tree::Object& object) {
    for (bool more = true; more;) {
      if (cursor_.peek() != '"') return cursor_.fail_at_current("key must be a string");
      typename Tree::Place place;
      std::string& key = tree_.key_buffer(place);
      if (!cursor_.read_string(key)) return false;
      tree_.place_key(object, place);
      if (place.duplicate && duplicates_ == DuplicateKeys::Refuse) {
        return cursor_.fail_consumed("duplicate field `" + key + "`");
      }
      if (!colon() || !value(tree_.member_value(place))) return false;
      tree_.set_member(object, place);
      if (!after_member(more)) return false;
    }
    return true;
  }

  TextCursor& cursor_;
  Tree tree_;
  DuplicateKeys duplicates_;
  std::vector<Value> items_;
};

}  // namespace zanvel::json
