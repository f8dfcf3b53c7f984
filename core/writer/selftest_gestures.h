// The writer's gesture check: which gestures the talk gesture machine gives for taps, double
// taps, holds and chords under each route a press can take. Fourteen scripted cases in two
// groups, each on a fresh machine; a mismatch is written to standard error. Pure and
// synchronous: no window, no file, one clock read.
#pragma once

namespace zanvel::writer::selftest_gestures {

// True when every case gave exactly its expected gestures. The second group runs only when the
// first passed.
bool run();

}  // namespace zanvel::writer::selftest_gestures
