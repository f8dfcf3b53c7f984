#include "core/talk/selftest_error.h"

namespace zanvel::talk {

std::string TalkSelftestError::message() const {
  switch (kind) {
    case TalkSelftestErrorKind::GestureScript:
      return "scripted gesture did not produce toggle \u2192 edit \u2192 send \u2192 hold \u2192 release";
    case TalkSelftestErrorKind::ModelsMissing:
      return "wake skipped: missing " + detail + "; pass an installed model-cache directory as the first argument";
    case TalkSelftestErrorKind::UnexpectedWake:
      return "unexpected wake result for " + detail;
    case TalkSelftestErrorKind::Runtime:
      return "cannot start paused selftest runtime: " + detail;
    case TalkSelftestErrorKind::Worker:
      return "selftest worker: " + detail;
    case TalkSelftestErrorKind::Speech:
      return detail;
  }
  return detail;
}

}  // namespace zanvel::talk
