// A child that stops reading its input must not end this process with SIGPIPE.
#pragma once

namespace zanvel::util {

// Ignores SIGPIPE for the whole process, once; later calls do nothing.
void ignore_broken_pipes();

}  // namespace zanvel::util
