// The text rules of drawing programs: the fence a model wraps its reply in, the prefix of whole
// statements that previews may show, and the lesson title a program names. Pure; safe from any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::screen::lessons {

// The reply trimmed, without a first line and a last line that begin with a fence (```).
std::string strip_code_fence(std::string_view reply);

// The text up to and including the last ";" that a line break follows (a leading fence line
// dropped first); empty when there is none.
std::string complete_statements(std::string_view partial);

// The quoted text of the first lessonTitle(...), trimmed; else the first 48 characters of the
// question.
std::string lesson_title(std::string_view program, std::string_view question);

}  // namespace zanvel::screen::lessons
