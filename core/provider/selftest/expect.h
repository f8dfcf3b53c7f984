// Gathers the outcome of one self-test check: every expectation that does not hold is written to
// standard error with what was found, so a failing check says why. One check uses it at a time,
// on one thread.
#pragma once

#include <string>
#include <string_view>

#include "core/provider/shape.h"

namespace zanvel::provider::selftest {

class Expectations {
 public:
  explicit Expectations(std::string_view check) : check_(check) {}

  // Records `held`; when false writes "provider selftest: {check}: {why}" to standard error.
  bool expect(bool held, std::string_view why);
  // The JSON value found against the one expected; a mismatch names both.
  bool expect_equal(const Json& found, const Json& expected, std::string_view what);

  bool passed() const { return passed_; }

 private:
  std::string check_;
  bool passed_ = true;
};

// Writes "provider selftest: {check}: {why}" to standard error.
void report_failure(std::string_view check, std::string_view why);

// The member at an RFC 6901 pointer, or null when the pointer leads nowhere.
Json member_at(const Json& document, std::string_view pointer);

}  // namespace zanvel::provider::selftest
