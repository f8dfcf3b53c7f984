// A read-only JSON tree held in one arena: what parse() gives. Values are views into the
// document's memory and stay valid while the document lives (moving it keeps them valid).
// Readers that want nlohmann::ordered_json call to_ordered_json() or parse_ordered().
// A document is immutable once built; safe to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::json {

struct Member;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Signed, Unsigned, Float, String, Array, Object };

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_boolean() const { return kind_ == Kind::Boolean; }
  bool is_number() const { return kind_ == Kind::Signed || kind_ == Kind::Unsigned || kind_ == Kind::Float; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  // Each of these is only meaningful for its kind.
  bool as_boolean() const { return boolean_; }
  std::string_view as_string() const { return {text_, size_}; }
  std::int64_t as_signed() const { return signed_; }
  std::uint64_t as_unsigned() const { return unsigned_; }
  // Any number as a double, as nlohmann's get<double>() gives it.
  double as_double() const;

  // Items of an array, members of an object in written order; empty for any other kind.
  std::span<const Value> items() const;
  std::span<const Member> members() const;
  // The member called `key`, or null when there is none or this is not an object.
  const Value* find(std::string_view key) const;

 private:
  friend class DocumentBuilder;

  Kind kind_ = Kind::Null;
  std::size_t size_ = 0;
  union {
    bool boolean_;
    std::int64_t signed_;
    std::uint64_t unsigned_ = 0;
    double float_;
    const char* text_;
    const Value* item_array_;
    const Member* member_array_;
  };
};

struct Member {
  std::string_view key;
  Value value;
};

class Document {
 public:
  const Value& root() const { return root_; }

 private:
  friend class DocumentBuilder;

  Value root_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

// The same tree as nlohmann::ordered_json, keys in written order.
nlohmann::ordered_json to_ordered_json(const Value& value);

}  // namespace zanvel::json
