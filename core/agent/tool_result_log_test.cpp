#include "core/agent/tool_result_log.h"

#include <gtest/gtest.h>

namespace zanvel::agent {
namespace {

using Json = nlohmann::json;

TEST(ToolResultLine, NamesTheToolStatusAndSizeButNoneOfTheContent) {
  struct Case {
    Json result;
    std::optional<std::chrono::milliseconds> took;
    std::string line;
  };
  const Json recalled{{"status", "ok"}, {"notes", "Pat's flight lands at 9"}};
  const Case cases[] = {
      {recalled, std::chrono::milliseconds(42),
       "tool result: recall status=ok " + std::to_string(recalled.dump().size()) + " bytes (42 ms)"},
      {Json{{"status", "error"}, {"message", "no such note"}}, std::nullopt,
       "tool result: recall status=error 43 bytes"},
      {Json{{"said", "HI"}}, std::nullopt, "tool result: recall status=none 13 bytes"},
      {Json("plain text"), std::nullopt, "tool result: recall status=none 12 bytes"},
  };
  for (const Case& c : cases) {
    const std::string line = tool_result_line("recall", c.result, c.took);
    EXPECT_EQ(line, c.line) << c.result.dump();
    EXPECT_EQ(line.find("Pat"), std::string::npos);
    EXPECT_EQ(line.find("note"), std::string::npos);
    EXPECT_EQ(line.find("HI"), std::string::npos);
  }
}

}  // namespace
}  // namespace zanvel::agent
