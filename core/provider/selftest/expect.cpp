#include "core/provider/selftest/expect.h"

#include <cstdio>

#include <fmt/format.h>

namespace zanvel::provider::selftest {

void report_failure(std::string_view check, std::string_view why) {
  std::fputs(fmt::format("provider selftest: {}: {}\n", check, why).c_str(), stderr);
}

bool Expectations::expect(bool held, std::string_view why) {
  if (held) return true;
  passed_ = false;
  report_failure(check_, why);
  return false;
}

bool Expectations::expect_equal(const Json& found, const Json& expected, std::string_view what) {
  if (found == expected) return true;
  return expect(false, fmt::format("{} is {}, expected {}", what, found.dump(), expected.dump()));
}

Json member_at(const Json& document, std::string_view pointer) {
  try {
    return document.at(Json::json_pointer(std::string(pointer)));
  } catch (const Json::exception&) {
    return Json();
  }
}

}  // namespace zanvel::provider::selftest
