#include "core/util/broken_pipes.h"

#include <signal.h>

namespace zanvel::util {

void ignore_broken_pipes() {
  static const bool ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
}

}  // namespace zanvel::util
