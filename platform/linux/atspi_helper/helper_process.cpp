#include "platform/linux/atspi_helper/helper_process.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/linux/activity/activity_calls.h"
#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/atspi_helper/helper_server.h"
#include "platform/linux/field/field_calls.h"
#include "platform/linux/tabs/tabs_calls.h"

namespace zanvel::platform::atspi_helper {
namespace {

CallTable desktop_calls() {
  CallTable calls;
  field::add_field_calls(calls);
  activity::add_activity_calls(calls);
  tabs::add_tabs_calls(calls);
  return calls;
}

}  // namespace

int run_helper_process() {
  // Named apart from the app it was started from (the program is the same file).
  pthread_setname_np(pthread_self(), "zanvel-a11y");
  static const CallTable calls = desktop_calls();
  // The socket reads on while calls run, so the app's end (or its exit) ends the helper even
  // when a bus call hangs.
  serve(kHelperSocket, calls);
  // Calls still running hold the accessibility thread; nothing of theirs needs to be kept.
  ::_exit(0);
}

}  // namespace zanvel::platform::atspi_helper
