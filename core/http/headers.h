// An ordered list of HTTP header fields with case-insensitive lookup by name. Used by the outbound
// client's responses and by the loopback server's requests and replies. A plain value: safe to
// copy between threads, not to change from two threads at once.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zanvel::http {

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : fields_(fields) {}
  explicit Headers(std::vector<Field> fields) : fields_(std::move(fields)) {}

  // Appends a field; earlier fields of the same name stay.
  void add(std::string name, std::string value);
  // Replaces every field of that name by one.
  void set(std::string name, std::string value);
  // Removes every field of that name.
  void remove(std::string_view name);

  // The first field of that name, compared without regard to ASCII case.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> get_all(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

  friend bool operator==(const Headers&, const Headers&) = default;

 private:
  std::vector<Field> fields_;
};

// ASCII case-insensitive equality, the comparison HTTP uses for field names.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// A field name is an HTTP token; a value holds no CR, LF or NUL. Both checks keep a caller's text
// from adding fields or requests of its own to the wire.
bool is_valid_field_name(std::string_view name);
bool is_valid_field_value(std::string_view value);
// A method is a token too.
bool is_valid_method(std::string_view method);

}  // namespace zanvel::http
