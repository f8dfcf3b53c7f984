// Keeps reasoning and tool-call markup that some models write into plain text out of the visible
// reply: a splitter fed the text piece by piece, and a parser that turns the captured tool-call
// blocks into functionCall parts. A splitter belongs to one reply; the functions are safe to
// call from any thread (the patterns are compiled once and shared read-only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::provider::openai_content {

enum class SplitterMode { Normal, Thinking, Capturing };

struct ContentSplitter {
  SplitterMode mode = SplitterMode::Normal;
  // Text received and not yet shown or dropped.
  std::string pending;
  // The markup from the first "<tool_call" on.
  std::string captured;
};

// The visible text of one piece (possibly empty). Call once per piece, in order.
std::string split_content(ContentSplitter& splitter, std::string_view piece);

// The held-back text worth showing at the end of a reply: `pending` in Normal mode, else empty.
std::string held_back_text(const ContentSplitter& splitter);

// {"functionCall": {"id": "call_K", "name", "args"}} for every tool-call block, in text order;
// K counts every block, also one that yields no call.
std::vector<nlohmann::json> parse_markup_calls(std::string_view text);

// `text` without inline source citations: an optional run of white space, then a Markdown link
// wrapped in parentheses, as in " ([title](https://example.com))".
std::string remove_link_citations(std::string_view text);

}  // namespace zanvel::provider::openai_content
