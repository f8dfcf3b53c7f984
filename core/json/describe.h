// How a type declares its JSON form, once: records (named fields in fixed order), choices
// (names in declared order) and tagged families (a variant of records chosen by a tag key).
//
//   struct PromptAnswerPayload { std::vector<std::string> selected; std::string text; };
//   constexpr auto describe_json(json::Tag<PromptAnswerPayload>) {
//     return json::record("PromptAnswerPayload", json::field("selected", &PromptAnswerPayload::selected),
//                         json::field("text", &PromptAnswerPayload::text));
//   }
//   enum class ChatKind { Casual, Complex };
//   constexpr auto describe_json(json::Tag<ChatKind>) { return json::choices<ChatKind>("casual", "complex"); }
//   using Command = std::variant<Open, Close>;  // or a struct deriving from it
//   constexpr auto describe_json(json::Tag<Command>) {
//     return json::family<Command>("Command", "action", json::alternative<Open>("open"),
//                                  json::alternative<Close>("close"));
//   }
//
// `describe_json` sits beside the type (found by argument-dependent lookup). Choice values must be
// 0, 1, 2... in declared order. Field names and choice names are compared bytewise.
// Descriptions are constant data; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

namespace zanvel::json {

template <class T>
struct Tag {};

template <class Record, class Member>
struct Field {
  using RecordType = Record;
  using MemberType = Member;
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member) {
  return {name, member};
}

template <class Record, class... Fields>
struct RecordDescription {
  using RecordType = Record;
  static constexpr std::size_t field_count = sizeof...(Fields);
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class Record, class... Members>
constexpr auto record(std::string_view name, Field<Record, Members>... fields) {
  return RecordDescription<Record, Field<Record, Members>...>{name, {fields...}};
}

template <class Enum, std::size_t Count>
struct ChoiceDescription {
  std::array<std::string_view, Count> names;
};

template <class Enum, class... Names>
constexpr auto choices(Names... names) {
  return ChoiceDescription<Enum, sizeof...(Names)>{{std::string_view(names)...}};
}

template <class Record>
struct Alternative {
  using RecordType = Record;
  std::string_view tag_value;
};

template <class Record>
constexpr Alternative<Record> alternative(std::string_view tag_value) {
  return {tag_value};
}

template <class Family, class... Records>
struct FamilyDescription {
  using Variant = std::variant<Records...>;
  std::string_view name;
  std::string_view tag;
  std::tuple<Alternative<Records>...> alternatives;
};

template <class Family, class... Records>
constexpr auto family(std::string_view name, std::string_view tag, Alternative<Records>... alternatives) {
  static_assert(std::is_base_of_v<std::variant<Records...>, Family> ||
                    std::is_same_v<std::variant<Records...>, Family>,
                "a family is a std::variant of its alternatives, or derives from one");
  return FamilyDescription<Family, Records...>{name, tag, {alternatives...}};
}

namespace detail {
template <class D>
struct IsRecordDescription : std::false_type {};
template <class R, class... F>
struct IsRecordDescription<RecordDescription<R, F...>> : std::true_type {};
template <class D>
struct IsChoiceDescription : std::false_type {};
template <class E, std::size_t N>
struct IsChoiceDescription<ChoiceDescription<E, N>> : std::true_type {};
template <class D>
struct IsFamilyDescription : std::false_type {};
template <class F, class... R>
struct IsFamilyDescription<FamilyDescription<F, R...>> : std::true_type {};

template <class T>
using DescriptionOf = decltype(describe_json(Tag<T>{}));
}  // namespace detail

template <class T>
concept DescribedRecord = requires { describe_json(Tag<T>{}); } &&
                          detail::IsRecordDescription<detail::DescriptionOf<T>>::value;
template <class T>
concept DescribedChoice = std::is_enum_v<T> && requires { describe_json(Tag<T>{}); } &&
                          detail::IsChoiceDescription<detail::DescriptionOf<T>>::value;
template <class T>
concept DescribedFamily = requires { describe_json(Tag<T>{}); } &&
                          detail::IsFamilyDescription<detail::DescriptionOf<T>>::value;

template <class T>
inline constexpr auto description_of = describe_json(Tag<T>{});

// Calls `visit(index_constant, element)` for each element of a tuple, in order.
template <class Tuple, class Visit>
constexpr void for_each_indexed(const Tuple& tuple, Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}, std::get<I>(tuple)), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

}  // namespace zanvel::json
