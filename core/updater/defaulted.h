// A record field that may be absent (it then takes T's empty value) but, unlike an optional,
// is never null. Reads and writes as T.
#pragma once

#include <string>

#include "core/json/record.h"

namespace zanvel::updater {

template <class T>
struct Defaulted {
  T value{};
  void reset() { value = T{}; }
  friend bool operator==(const Defaulted&, const Defaulted&) = default;
};

}  // namespace zanvel::updater

namespace zanvel::json {
namespace detail {
template <class T>
struct IsOptional<updater::Defaulted<T>> : std::true_type {};
template <class T>
struct DefaultsWhenAbsent<updater::Defaulted<T>> : std::true_type {};
}  // namespace detail

template <class T>
struct Codec<updater::Defaulted<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static bool read(TextCursor& cursor, updater::Defaulted<T>& out) { return Codec<T>::read(cursor, out.value); }
  template <class Json>
  static bool read(const Json& value, updater::Defaulted<T>& out, std::string& error) {
    return Codec<T>::read(value, out.value, error);
  }
  static void write(std::string& out, const updater::Defaulted<T>& value) { Codec<T>::write(out, value.value); }
  static nlohmann::ordered_json to_json(const updater::Defaulted<T>& value) { return Codec<T>::to_json(value.value); }
};

}  // namespace zanvel::json
