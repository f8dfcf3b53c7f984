// The ready stamp of the shot self-tests' pages, and the screen cut that waits for it. A page
// draws each ready report's stamp (1 to kStampCount in turn) as its window's top-left row of
// kStampBits pixels, bit i darkening pixel i with black at the page's alpha, in the frames that
// show what it reports. The screen shows a window's frames in order, a little after the window
// has them: once a cut shows a report's stamp or one up to kStampsAhead later, it shows what the
// report told. Pure but for cut_showing_stamp, which runs on the shooting thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/selftest/shots.h"

namespace zanvel::selftest::ready_stamp {

inline constexpr int kStampCount = 31;
inline constexpr int kStampBits = 5;
inline constexpr int kStampsAhead = 15;

// How long a shot waits for the screen to show its report's stamp.
inline constexpr std::chrono::milliseconds kShowWait{2000};

// Whether a shown stamp is the reported one or one up to kStampsAhead after it (31 is followed
// by 1); false for any stamp outside 1 to kStampCount.
bool stamp_reached(int shown, int reported);

// The stamp the screen shows in the cut's top-left corner, drawn at `alpha` (0 to 255) with
// `scale` screen pixels a page pixel: each stamp pixel is read against the pixel under it, which
// nothing is drawn on. 0 when no bit shows; none when the cut is too small or its corner too dark
// to carry the stamp.
std::optional<int> captured_stamp(const shots::RgbaImage& cut, int scale, int alpha);

// A window's inside cut from a fresh capture of the screen.
struct ScreenCut {
  shots::RgbaImage image;
  int scale = 1;  // screen pixels a page pixel
};
using CutScreen = std::function<std::expected<ScreenCut, std::string>()>;

struct StampWait {
  std::string_view name;  // of the shot, for the error
  std::optional<int> stamp;  // none: the first cut is taken
  int alpha = 0;
  std::chrono::steady_clock::time_point deadline;
};

// Cuts until a cut shows the stamp or a later one, and gives that cut (without a stamp, the first
// cut). Errors: the cutter's, or
// once the deadline has passed "stamp <n> of '<name>' never reached the screen (its corner showed
// <m>)", <m> being "no stamp" or "nothing readable" when no stamp shows.
std::expected<ScreenCut, std::string> cut_showing_stamp(const CutScreen& cut_screen, const StampWait& wait);

}  // namespace zanvel::selftest::ready_stamp
