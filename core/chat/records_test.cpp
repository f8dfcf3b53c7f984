#include "core/chat/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>

namespace zanvel::chat {
namespace {

constexpr const char* kDefaultMessage =
    R"({"id":"m1","role":"user","text":"Hi","actions":[],"images":[],"at":1.5,"thought":"","queries":[],)"
    R"("sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})";

TEST(ChatRecords, MessageWithDefaultsIsWrittenInKeyOrder) {
  ChatMessage message;
  message.id = "m1";
  message.text = "Hi";
  message.at = 1.5;
  EXPECT_EQ(write_message(message), kDefaultMessage);
  auto back = read_message(kDefaultMessage);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, message);
}

// A turn that did not end normally keeps its mark through a save and a read; a normal one writes
// none, and a word the reader does not know makes the document unreadable.
TEST(ChatRecords, MessageStatusIsKeptAndCheckedWhenPresent) {
  const std::string head = R"({"id":"m1","role":"zanvel","text":"Hal")";
  struct Case {
    std::optional<MessageStatus> status;
    const char* written;
  };
  const Case cases[] = {{MessageStatus::Stopped, R"(,"status":"stopped"})"},
                        {MessageStatus::Interrupted, R"(,"status":"interrupted"})"},
                        {MessageStatus::Failed, R"(,"status":"failed"})"},
                        {std::nullopt, R"(,"version":0})"}};
  for (const Case& c : cases) {
    ChatMessage message;
    message.id = "m1";
    message.role = ChatRole::Zanvel;
    message.text = "Hal";
    message.status = c.status;
    const std::string text = write_message(message);
    EXPECT_TRUE(text.ends_with(c.written)) << text;
    auto back = read_message(text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(back->status, c.status) << text;
  }
  auto null_status = read_message(head + R"(,"status":null})");
  ASSERT_TRUE(null_status) << null_status.error().to_string();
  EXPECT_EQ(null_status->status, std::nullopt);
  EXPECT_FALSE(read_message(head + R"(,"status":"cancelled"})"));
  EXPECT_FALSE(read_chat(R"({"id":"c","messages":[)" + head + R"(,"status":"Stopped"}]})"));
}

TEST(ChatRecords, FullChatRoundTripsThroughTextValueAndArrayForms) {
  Chat chat;
  chat.id = "c1";
  chat.title = "Trip \"plans\" / \u00e9t\u00e9\n";
  chat.updated = 1700000000.25;
  chat.pinned = true;
  ChatMessage answer;
  answer.id = "m2";
  answer.role = ChatRole::Zanvel;
  answer.text = "Here";
  answer.actions = {"Searching the web"};
  answer.images = {"aGVsbG8="};
  answer.at = 5;
  answer.thought = "hmm";
  answer.thought_seconds = 2.5;
  answer.queries = {"q"};
  answer.sources = {ChatSource{"https://a", "A", "", std::nullopt, "snip"}};
  answer.citations = {ChatCitation{"Here", {0, 1}}};
  answer.files = {ChatFile{"f", "a.txt", "text/plain", 3, "YWJj"}};
  answer.feedback = -1;
  answer.mode = ChatMode::Thinking;
  answer.version = 1;
  ChatMessage older = answer;
  older.id = "m2-old";
  older.versions.clear();
  answer.versions = {older};
  chat.messages = {answer};

  const std::string text = write_chat(chat);
  EXPECT_NE(text.find(R"("at":5.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("mode":"thinking")"), std::string::npos);
  EXPECT_NE(text.find("\\n"), std::string::npos);
  EXPECT_NE(text.find("/ \u00e9t\u00e9"), std::string::npos);
  EXPECT_EQ(text.find("\"image\""), std::string::npos);

  auto from_text = read_chat(text);
  ASSERT_TRUE(from_text) << from_text.error().to_string();
  EXPECT_EQ(*from_text, chat);
  auto from_value = read_chat_value(chat_to_json(chat));
  ASSERT_TRUE(from_value) << from_value.error().to_string();
  EXPECT_EQ(*from_value, chat);
  EXPECT_EQ(write_chat(*from_text), text);

  auto from_array = read_chat(R"(["c1","T",2,false,true])");
  ASSERT_TRUE(from_array) << from_array.error().to_string();
  EXPECT_EQ(from_array->title, "T");
  EXPECT_EQ(from_array->updated, 2.0);
  EXPECT_TRUE(from_array->archived);
  EXPECT_TRUE(from_array->messages.empty());
}

struct LenientCase {
  const char* name;
  const char* message;
  const char* written;  // the message written back
};

TEST(ChatRecords, LenientReadsDefaultSkipAndNormalise) {
  const LenientCase cases[] = {
      {"only required keys", R"({"id":"a","role":"user"})",
       R"({"id":"a","role":"user","text":"","actions":[],"images":[],"at":0.0,"thought":"","queries":[],)"
       R"("sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})"},
      {"null thoughtSeconds and mode", R"({"id":"a","role":"user","thoughtSeconds":null,"mode":null})",
       R"({"id":"a","role":"user","text":"","actions":[],"images":[],"at":0.0,"thought":"","queries":[],)"
       R"("sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})"},
      {"unknown key skipped", R"( { "model" : {"x":[1,{"y":null}]}, "id":"a", "role":{"zanvel":null}, "at":5 } )",
       R"({"id":"a","role":"zanvel","text":"","actions":[],"images":[],"at":5.0,"thought":"","queries":[],)"
       R"("sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})"},
      {"source defaults", R"({"id":"a","role":"user","sources":[{"url":"u","title":"t","image":null}]})",
       R"({"id":"a","role":"user","text":"","actions":[],"images":[],"at":0.0,"thought":"","queries":[],)"
       R"("sources":[{"url":"u","title":"t","site":""}],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})"},
      {"array form with defaults", R"(["a","zanvel","x"])",
       R"({"id":"a","role":"zanvel","text":"x","actions":[],"images":[],"at":0.0,"thought":"","queries":[],)"
       R"("sources":[],"citations":[],"files":[],"feedback":0,"versions":[],"version":0})"},
  };
  for (const auto& c : cases) {
    auto message = read_message(c.message);
    ASSERT_TRUE(message) << c.name << ": " << message.error().to_string();
    EXPECT_EQ(write_message(*message), c.written) << c.name;
  }
}

struct StrictCase {
  const char* name;
  const char* chat;
  const char* error_part;  // a piece of the error text
};

TEST(ChatRecords, StrictReadsRefuseTheWholeDocument) {
  const StrictCase cases[] = {
      {"missing id", R"({"title":"x"})", "missing field `id`"},
      {"missing role", R"({"id":"c","messages":[{"id":"m"}]})", "missing field `role`"},
      {"two text keys", R"({"id":"c","messages":[{"id":"m","role":"user","text":"a","text":"a"}]})",
       "duplicate field `text`"},
      {"assistant role", R"({"id":"c","messages":[{"id":"m","role":"assistant"}]})", "unknown variant `assistant`"},
      {"capital role", R"({"id":"c","messages":[{"id":"m","role":"User"}]})", "unknown variant `User`"},
      {"bad mode", R"({"id":"c","messages":[{"id":"m","role":"user","mode":"slow"}]})", "unknown variant `slow`"},
      {"feedback fraction", R"({"id":"c","messages":[{"id":"m","role":"user","feedback":1.0}]})", "i32"},
      {"feedback exponent", R"({"id":"c","messages":[{"id":"m","role":"user","feedback":1e0}]})", "i32"},
      {"feedback too big", R"({"id":"c","messages":[{"id":"m","role":"user","feedback":2147483648}]})", "i32"},
      {"negative version", R"({"id":"c","messages":[{"id":"m","role":"user","version":-1}]})", "u64"},
      {"fractional size",
       R"({"id":"c","messages":[{"id":"m","role":"user","files":[{"id":"f","name":"n","mime":"m","size":12.5}]}]})",
       "u64"},
      {"null messages", R"({"id":"c","messages":null})", "null"},
      {"null versions", R"({"id":"c","messages":[{"id":"m","role":"user","versions":null}]})", "null"},
      {"null title", R"({"id":"c","title":null})", "null"},
      {"string pinned", R"({"id":"c","pinned":"yes"})", "a boolean"},
      {"number where a record stands", R"({"id":"c","messages":[5]})", "struct ChatMessage"},
      {"short array", R"([])", "struct Chat with 6 elements"},
      {"long array", R"(["c","t",1,false,false,[],7])", "invalid length 7"},
      {"trailing text", R"({"id":"c"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto chat = read_chat(c.chat);
    ASSERT_FALSE(chat) << c.name;
    EXPECT_NE(chat.error().message.find(c.error_part), std::string::npos)
        << c.name << ": " << chat.error().message;
    EXPECT_TRUE(chat.error().position.has_value()) << c.name;
  }
}

TEST(ChatRecords, FeedbackBoundsAndNegativeValuesRead) {
  for (const char* value : {"-1", "-2147483648", "2147483647"}) {
    auto message = read_message(std::string(R"({"id":"a","role":"user","feedback":)") + value + "}");
    ASSERT_TRUE(message) << value;
    EXPECT_EQ(std::to_string(message->feedback), value);
  }
}

std::string nested_versions(int depth) {
  std::string text = R"({"id":"c","messages":[)";
  for (int i = 0; i < depth; ++i) text += R"({"id":"m","role":"user","versions":[)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

TEST(ChatRecords, NestingLimitCountsEveryOpenContainer) {
  // The chat object and its messages list take two levels, each version level two more.
  EXPECT_TRUE(read_chat(nested_versions(62)));
  auto too_deep = read_chat(nested_versions(63));
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().message.find("recursion limit"), std::string::npos);
}

TEST(ChatRecords, NonFiniteThinkingTimeIsWrittenAsNullAndReadsAbsent) {
  ChatMessage message;
  message.id = "m";
  message.thought_seconds = std::numeric_limits<double>::quiet_NaN();
  const std::string text = write_message(message);
  EXPECT_NE(text.find(R"("thoughtSeconds":null)"), std::string::npos);
  auto back = read_message(text);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->thought_seconds.has_value());
}

TEST(ChatRecords, StoreEntryAlwaysWritesBase) {
  for (const char* text : {R"({"summary":{"id":"c"}})", R"({"summary":["c"],"base":null})"}) {
    auto entry = read_store_entry(text);
    ASSERT_TRUE(entry) << text;
    EXPECT_EQ(write_store_entry(*entry),
              R"({"summary":{"id":"c","title":"","updated":0.0,"pinned":false,"archived":false},"base":null,"dirty":false})");
  }
  auto with_base = read_store_entry(R"({"summary":{"id":"c"},"base":3,"dirty":true})");
  ASSERT_TRUE(with_base);
  EXPECT_EQ(with_base->base, 3.0);
  EXPECT_FALSE(read_store_entry(R"({"base":1})"));
}

TEST(ChatRecords, NewMessagesHaveVersionFourIdsAndTheCurrentTime) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const double before = now_seconds();
  const ChatMessage first = new_message(ChatRole::Zanvel, "x");
  const ChatMessage second = new_message(ChatRole::User, "y");
  EXPECT_TRUE(std::regex_match(first.id, uuid)) << first.id;
  EXPECT_NE(first.id, second.id);
  EXPECT_GE(first.at, before);
  EXPECT_EQ(first.role, ChatRole::Zanvel);
  EXPECT_FALSE(first.mode.has_value());
  EXPECT_TRUE(first.versions.empty());
}

}  // namespace
}  // namespace zanvel::chat

namespace zanvel::chat {
namespace {

TEST(ChatLines, ReadObjectsAndTriplesAndNameWhatIsWrong) {
  auto lines = read_lines_value(nlohmann::ordered_json::parse(
      R"([{"text":"hi","fromUser":true,"id":"1","extra":0},["2","hello",false]])"));
  ASSERT_TRUE(lines) << lines.error().message;
  EXPECT_EQ(*lines, (std::vector<ChatLine>{{"1", "hi", true}, {"2", "hello", false}}));
  const struct {
    const char* value;
    const char* error_part;
  } bad[] = {
      {R"([{"id":"1","text":"hi"}])", "missing field `fromUser`"},
      {R"([["1","hi"]])", "invalid length 2"},
      {R"([{"id":1,"text":"hi","fromUser":true}])", "a string"},
      {R"({"id":"1"})", "a sequence"},
  };
  for (const auto& c : bad) {
    auto read = read_lines_value(nlohmann::ordered_json::parse(c.value));
    ASSERT_FALSE(read) << c.value;
    EXPECT_NE(read.error().message.find(c.error_part), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace zanvel::chat
