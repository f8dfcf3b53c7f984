#include "core/proactive/brief_time.h"

#include <algorithm>
#include <cctype>

#include "core/proactive/local_time.h"

namespace zanvel::proactive {

std::optional<std::string_view> brief_time_refusal(bool morning, std::string_view text) {
  const auto digit = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])) != 0; };
  const bool two_digits_each = text.size() == 5 && digit(0) && digit(1) && digit(3) && digit(4);
  if (!two_digits_each || !time::parse_hh_mm(text)) return morning ? kMorningTimes : kBriefTimes;
  if (morning && text >= "12:00") return kMorningTimes;
  return std::nullopt;
}

}  // namespace zanvel::proactive
