#include "core/chat/context.h"

#include <gtest/gtest.h>

#include "core/chat/memory_fixture_for_tests.h"
#include "core/tools/system_prompt.h"

namespace zanvel::chat {
namespace {

using Clock = std::chrono::system_clock;

TEST(ChatPersona, IsTheTextChatSystemPromptWithTheProjectSentenceAppended) {
  testing::ScratchMemory scratch;
  scratch.set_core("Name: Ada");
  scratch.add_session("Planned a trip.");
  scratch.add_note({"notes/p.md", "procedure", "Export PDFs", "Open the print dialog, then pick PDF."});
  scratch.add_note({"notes/f.md", "fact", "Has a cat", "The user has a cat."});
  auto& memory = *scratch.memory();
  const auto now = Clock::now();

  const std::string plain = chat_persona(memory, nullptr, std::nullopt, now);
  tools::declarations::SystemPromptInput input;
  input.language = "en";
  input.core_memory = "Name: Ada";
  input.recent_conversations = {testing::ScratchMemory::session_line("Planned a trip.")};
  input.procedures = {"Export PDFs: Open the print dialog, then pick PDF."};
  char date[64];
  const std::time_t seconds = Clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::strftime(date, sizeof date, "%A, %B %-d, %Y", &local);
  input.now = date;
  input.displays = "1 display";
  input.text_chat = true;
  EXPECT_EQ(plain, tools::declarations::build_system_prompt(input));

  const std::string with_project = chat_persona(memory, nullptr, ChatProject{"zanvel", "/home/ada/zanvel"}, now);
  EXPECT_EQ(with_project, plain + "\n\nProject picked in the chat: zanvel at /home/ada/zanvel. Use it as the folder "
                                  "for hand_off_task unless the user names another project.");
}

TEST(ChatContextParts, BlankTextGivesOnlyTheTimeAndStillOpensTheChatsSet) {
  testing::ScratchMemory scratch;
  scratch.add_note({"notes/tea.md", "fact", "Tea", "Drinks tea while coding"});
  auto& memory = *scratch.memory();
  RecallSets sets;
  const auto parts = sets.context_parts(memory, "chat-1", "  \n ");
  ASSERT_EQ(parts.size(), 1u);
  const std::string text = parts[0]["text"];
  EXPECT_TRUE(text.starts_with("[Now: ")) << text;
  EXPECT_TRUE(text.ends_with("]")) << text;
  EXPECT_NE(text.find(" at "), std::string::npos);
  EXPECT_EQ(parts[0].size(), 1u);
  EXPECT_TRUE(sets.contains("chat-1"));
}

TEST(ChatContextParts, ANoteIsRecalledOncePerChat) {
  testing::ScratchMemory scratch;
  scratch.add_note({"notes/tea.md", "fact", "Tea", "Drinks tea while coding"});
  // Other notes give the match its weight: a term in every note scores too little to recall.
  scratch.add_note({"notes/cat.md", "fact", "Cat", "Has a cat named Miso"});
  scratch.add_note({"notes/oslo.md", "fact", "Oslo", "Lives in Oslo since spring"});
  scratch.add_note({"notes/bike.md", "fact", "Bike", "Rides a bike to work"});
  auto& memory = *scratch.memory();
  RecallSets sets;
  const std::string first = sets.context_parts(memory, "chat-1", "what tea do I drink")[0]["text"];
  EXPECT_NE(first.find("\n<recalled-memory>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("            - [fact \u00b7 notes/tea.md] Tea: Drinks tea while coding\n"), std::string::npos)
      << first;
  const std::string again = sets.context_parts(memory, "chat-1", "what tea do I drink")[0]["text"];
  EXPECT_EQ(again.find("recalled-memory"), std::string::npos) << again;
  const std::string other = sets.context_parts(memory, "chat-2", "what tea do I drink")[0]["text"];
  EXPECT_NE(other.find("notes/tea.md"), std::string::npos);

  sets.forget("chat-1");
  const std::string after_forget = sets.context_parts(memory, "chat-1", "tea")[0]["text"];
  EXPECT_NE(after_forget.find("notes/tea.md"), std::string::npos);
}

}  // namespace
}  // namespace zanvel::chat
