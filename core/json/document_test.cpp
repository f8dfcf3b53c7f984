#include "core/json/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json/reader.h"

namespace zanvel::json {
namespace {

// The tree and the nlohmann reader must agree on every value, its kind included.
void expect_same_tree(const std::string& text, ParseOptions options = {}) {
  const auto tree = parse(text, options);
  ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error().to_string();
  const auto ordered = parse_ordered(text, options);
  ASSERT_TRUE(ordered.has_value()) << text;
  EXPECT_EQ(to_ordered_json(tree->root()).dump(), ordered->dump()) << text;
}

TEST(Document, HoldsWhatTheNlohmannReaderReads) {
  for (const char* text : {
           "null", "true", "false", "0", "-0", "9223372036854775807", "-9223372036854775808",
           "18446744073709551615", "18446744073709551616", "1e-400", "-2.5e3", "\"\"",
           R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")", "\"é€😀 a string well past sixteen bytes\"",
           "[]", "{}", "[[],{},[[{}]]]", R"({"zeta":1,"alpha":{"y":2,"b":[true,null]},"mid":[]})",
           " \t\r\n{\"a\" : [ 1 , 2 ] }\n\r\t "}) {
    expect_same_tree(text);
  }
}

std::string object_with_keys(int count, const std::string& tail) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + tail + "}";
}

TEST(Document, KeepLastKeepsTheFirstPlaceAndTheLastValue) {
  // Small objects are scanned pairwise, large ones through the key index.
  for (const int size : {2, 40}) {
    const std::string text = object_with_keys(size, "\"key1\":\"last\",\"inner\":" + object_with_keys(size, "\"key0\":0.5"));
    expect_same_tree(text, {.duplicates = DuplicateKeys::KeepLast});
    const auto tree = parse(text, {.duplicates = DuplicateKeys::KeepLast});
    ASSERT_TRUE(tree.has_value());
    const auto members = tree->root().members();
    ASSERT_EQ(members.size(), static_cast<std::size_t>(size) + 1);
    EXPECT_EQ(members[1].key, "key1");
    EXPECT_EQ(members[1].value.as_string(), "last");
    EXPECT_EQ(tree->root().find("inner")->find("key0")->as_double(), 0.5);
    EXPECT_FALSE(parse(text).has_value());
  }
}

TEST(Document, NestedLargeObjectsEachFindTheirOwnDuplicates) {
  std::string text = "{";
  for (int i = 0; i < 30; ++i) text += "\"k" + std::to_string(i) + "\":" + object_with_keys(20, "\"k" + std::to_string(i) + "\":1") + ",";
  text += "\"k3\":0}";
  const auto refused = parse(text);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), parse_ordered(text).error().to_string());
  expect_same_tree(text.substr(0, text.size() - 8) + "}");
}

TEST(Document, ReadsAccessorsByKind) {
  const auto tree = parse(R"({"s":"text","i":-7,"u":18446744073709551615,"f":0.25,"b":true,"n":null,"a":[1,"x"],"o":{}})");
  ASSERT_TRUE(tree.has_value());
  const Value& root = tree->root();
  EXPECT_EQ(root.find("s")->as_string(), "text");
  EXPECT_EQ(root.find("i")->as_signed(), -7);
  EXPECT_EQ(root.find("i")->as_double(), -7.0);
  EXPECT_EQ(root.find("u")->as_unsigned(), UINT64_MAX);
  EXPECT_EQ(root.find("f")->kind(), Value::Kind::Float);
  EXPECT_TRUE(root.find("b")->is_boolean() && root.find("b")->as_boolean());
  EXPECT_TRUE(root.find("n")->is_null());
  ASSERT_EQ(root.find("a")->items().size(), 2u);
  EXPECT_EQ(root.find("a")->items()[1].as_string(), "x");
  EXPECT_TRUE(root.find("o")->is_object() && root.find("o")->members().empty());
  EXPECT_EQ(root.find("missing"), nullptr);
  EXPECT_EQ(root.find("a")->find("s"), nullptr);
  EXPECT_TRUE(root.find("s")->items().empty());
}

TEST(Document, TreesLargerThanTheirFirstBlockStayWhole) {
  // Empty containers take far more room in the tree than in the text.
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) text += i % 10 ? "{}," : "[\"a string well past sixteen bytes\"],";
  text += "0]";
  expect_same_tree(text);
}

TEST(Document, ValuesStayValidWhenTheDocumentMoves) {
  auto tree = parse(R"({"list":["one","two"]})");
  ASSERT_TRUE(tree.has_value());
  const Value* list = tree->root().find("list");
  Document moved = std::move(*tree);
  EXPECT_EQ(moved.root().find("list"), list);
  EXPECT_EQ(list->items()[1].as_string(), "two");
}

}  // namespace
}  // namespace zanvel::json
