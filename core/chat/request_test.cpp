#include "core/chat/request.h"

#include <gtest/gtest.h>

namespace zanvel::chat::request {
namespace {

using Json = nlohmann::json;

ChatFile file(std::string mime, std::string data) {
  return ChatFile{.id = "f", .name = "n", .mime = std::move(mime), .size = 3, .data = std::move(data)};
}

TEST(ChatRequest, MessageContentPartsComeAsImagesFilesThenText) {
  struct Case {
    const char* label;
    ChatMessage message;
    std::optional<Json> expected;
  };
  ChatMessage full = new_message(ChatRole::User, "Look");
  full.images = {"SU1H", "SU1I"};
  full.files = {file("application/pdf", "UERG"), file("text/plain", "")};
  ChatMessage only_empty_file = new_message(ChatRole::User, "");
  only_empty_file.files = {file("text/plain", "")};
  ChatMessage answer_without_text = new_message(ChatRole::Zanvel, "");
  answer_without_text.actions = {"Checking memory"};
  answer_without_text.thought = "hmm";
  answer_without_text.sources = {ChatSource{.url = "https://x.org", .title = "X"}};
  ChatMessage answer = new_message(ChatRole::Zanvel, "Hi");
  answer.mode = ChatMode::Thinking;
  answer.thought = "not sent";
  ChatMessage failed_question = new_message(ChatRole::User, "Are you there?");
  failed_question.status = MessageStatus::Failed;
  ChatMessage failed_answer = answer;
  failed_answer.status = MessageStatus::Failed;
  ChatMessage stopped_answer = answer;
  stopped_answer.status = MessageStatus::Stopped;
  ChatMessage cut_answer = answer;
  cut_answer.status = MessageStatus::Interrupted;

  const Case cases[] = {
      {"everything", full,
       Json::parse(R"({"role":"user","parts":[
          {"inlineData":{"mimeType":"image/jpeg","data":"SU1H"}},
          {"inlineData":{"mimeType":"image/jpeg","data":"SU1I"}},
          {"inlineData":{"mimeType":"application/pdf","data":"UERG"}},
          {"text":"Look"}]})")},
      {"only a file without data", only_empty_file, std::nullopt},
      {"an answer of actions only", answer_without_text, std::nullopt},
      {"an answer", answer, Json::parse(R"({"role":"model","parts":[{"text":"Hi"}]})")},
      {"a failed question", failed_question, std::nullopt},
      {"a failed answer", failed_answer, std::nullopt},
      {"a stopped answer", stopped_answer, Json::parse(R"({"role":"model","parts":[{"text":"Hi"}]})")},
      {"a cut-off answer", cut_answer, Json::parse(R"({"role":"model","parts":[{"text":"Hi"}]})")},
  };
  for (const Case& c : cases) EXPECT_EQ(message_content(c.message), c.expected) << c.label;
}

TEST(ChatRequest, BodyCarriesExactlyTheFiveMembers) {
  const std::vector<Json> contents = {Json::parse(R"({"role":"user","parts":[{"text":"Hi"}]})")};
  const Json fast = build_body("", contents, {}, Thinking::Low);
  EXPECT_EQ(fast.size(), 5u);
  EXPECT_EQ(fast["contents"], Json(contents));
  EXPECT_EQ(fast["generationConfig"].dump(), R"({"thinkingConfig":{"thinkingLevel":"low"}})");
  EXPECT_EQ(fast["toolConfig"].dump(), R"({"includeServerSideToolInvocations":true})");
  EXPECT_EQ(fast["tools"].dump(), R"([{"googleSearch":{}},{"functionDeclarations":[]}])");
  EXPECT_EQ(fast["systemInstruction"]["parts"][0]["text"], "\n\n" + std::string(answer_style_text()));

  const Json declaration = {{"description", "d"}, {"name", "probe"}};
  const Json thinking = build_body("Be kind.", contents, {declaration}, Thinking::High);
  EXPECT_EQ(thinking["generationConfig"].dump(),
            R"({"thinkingConfig":{"includeThoughts":true,"thinkingLevel":"high"}})");
  EXPECT_EQ(thinking["tools"][1]["functionDeclarations"], Json::array({declaration}));
  EXPECT_EQ(thinking["systemInstruction"].dump(),
            Json({{"parts", Json::array({{{"text", "Be kind.\n\n" + std::string(answer_style_text())}}})}}).dump());
}

TEST(ChatRequest, AnswerStyleTextIsOneFixedParagraph) {
  EXPECT_EQ(answer_style_text(),
            "When it helps the answer, you may use a diagram in a ```mermaid block, math as $$...$$ or \\( ... \\), "
            "or a chart as a ```chart block holding JSON like "
            R"({"type":"bar|line|pie","title":"...","x":["..."],"series":[{"name":"...","values":[1,2]}]})"
            ". You can search the web, and create_image makes a picture.");
}

}  // namespace
}  // namespace zanvel::chat::request
