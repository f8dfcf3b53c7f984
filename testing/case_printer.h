// How GoogleTest prints the case of a table test: a case struct with a `name` prints as that name
// instead of as raw bytes. A test file pulls it in next to its case structs with
// `using zanvel::test_cases::PrintTo;`.
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace zanvel::test_cases {

template <class Case>
concept NamedCase = requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
  *out << std::string_view(c.name);
}

}  // namespace zanvel::test_cases
