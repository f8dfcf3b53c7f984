// The words a confirmation question is answered with, one table a language. Constant data; safe
// from any thread.
#pragma once

#include <string_view>
#include <vector>

namespace zanvel::connections {

// One language's answers. Each entry is a word or words separated by spaces, compared after case
// folding. In the scripts written without spaces (Chinese, Japanese, Korean) each character is a
// word of its own, so an entry matches the start of a longer run of them.
struct ConsentWords {
  std::string_view language;  // primary language subtag
  // A turn that begins with one of these agrees ("yes", "go ahead", "no problem").
  std::vector<std::string_view> yes;
  // A turn that begins with one of these refuses, when it is at least as long as the yes it also
  // begins with ("of course not" over "of course"); after a yes, these alone take it back.
  std::vector<std::string_view> no;
  // After the yes, one of these anywhere takes it back or puts it off ("wait", "not now").
  std::vector<std::string_view> take_back;
  // Words that leave a refusal after the yes a bare refusal ("but", "please": "yes please don't").
  std::vector<std::string_view> fillers;
  // Particles that end a spoken question where the question mark may be left out.
  std::vector<std::string_view> question_endings = {};
};

// The tables, English first: English (with the agreeing and refusing emoji) is read in every
// language.
const std::vector<ConsentWords>& consent_word_tables();

}  // namespace zanvel::connections
