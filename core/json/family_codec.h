// Codec for tagged families: one object whose tag key names the variant, the other keys being
// that variant's fields. Stateless; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include <fmt/format.h>

#include "core/json/record_codec.h"

namespace zanvel::json {

// A family is read whole, so that its tag may stand anywhere among the keys; the tag is written
// first.
template <DescribedFamily T>
struct Codec<T> {
  static constexpr auto& description = description_of<T>;
  using Variant = typename std::decay_t<decltype(description)>::Variant;

  static std::string expected() { return fmt::format("internally tagged enum {}", description.name); }

  static bool read(TextCursor& cursor, T& out) {
    if (!detail::value_follows(cursor)) return false;
    nlohmann::ordered_json whole;
    if (!read_value(cursor, whole, DuplicateKeys::Refuse)) return false;
    std::string error;
    if (!read(whole, out, error)) return cursor.fail_consumed(std::move(error));
    return true;
  }

  template <class Json>
  static bool read(const Json& value, T& out, std::string& error) {
    if (!value.is_object()) {
      error = invalid_type(found_value(value), expected());
      return false;
    }
    const auto tag = value.find(description.tag);
    if (tag == value.end()) {
      error = missing_field(description.tag);
      return false;
    }
    if (!tag->is_string()) {
      error = invalid_type(found_value(*tag), "variant identifier");
      return false;
    }
    const std::string& tag_value = *tag->template get_ptr<const std::string*>();
    bool found = false;
    bool ok = false;
    for_each_indexed(description.alternatives, [&](auto i, const auto& alternative) {
      using Record = typename std::decay_t<decltype(alternative)>::RecordType;
      if (found || alternative.tag_value != tag_value) return;
      found = true;
      Record record{};
      const std::string wanted =
          fmt::format("struct variant {}::{}", description.name, description_of<Record>.name);
      ok = detail::read_record_value(value, record, wanted, error);
      if (ok) out.template emplace<i>(std::move(record));
    });
    if (!found) error = unknown_variant(tag_value, tag_values());
    return ok;
  }

  static void write(std::string& out, const T& value) {
    std::visit(
        [&](const auto& record) {
          out.push_back('{');
          append_string(out, description.tag);
          out.push_back(':');
          append_string(out, tag_of(record));
          detail::write_members(out, record, false);
          out.push_back('}');
        },
        static_cast<const Variant&>(value));
  }

  static nlohmann::ordered_json to_json(const T& value) {
    return std::visit(
        [&](const auto& record) {
          nlohmann::ordered_json object = {{std::string(description.tag), tag_of(record)}};
          detail::add_members(object, record);
          return object;
        },
        static_cast<const Variant&>(value));
  }

 private:
  static constexpr auto tag_values() {
    return std::apply([](const auto&... alternative) {
      return std::array<std::string_view, sizeof...(alternative)>{alternative.tag_value...};
    }, description.alternatives);
  }

  template <class Record>
  static std::string_view tag_of(const Record&) {
    return std::get<Alternative<Record>>(description.alternatives).tag_value;
  }
};

}  // namespace zanvel::json
