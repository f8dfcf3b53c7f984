// The screenshots of the "writer" self-test: the two overlay states it shows beside the fixture
// window (the edit bar over a draft, the face speaking after a written reply), the view
// rectangle they are placed by, and the capture of a display into a PNG file. The states are
// pure; capture_shot blocks on the screen port. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/desktop/ports.h"
#include "core/writer/view_state.h"

namespace zanvel::selftest::writer_shots {

inline constexpr std::string_view kEditBarShot = "writer-edit-bar.png";
inline constexpr std::string_view kWrittenReplyShot = "writer-written-reply.png";
inline constexpr std::string_view kEditBarDraft = "i can meet tomorow at 3.";
inline constexpr std::string_view kWrittenReply = "Sounds good, see you at 3!";
inline constexpr std::string_view kEditBarHint = "This draft \u00b7 Hold Right Ctrl to dictate";

// The fixture's view rectangle, or the place it has on `display` when the fixture reported none.
desktop::Rect view_or_fallback(const std::optional<desktop::Rect>& view, const desktop::Rect& display);

// The edit bar over the view, the face idle at its caret.
writer::WriterViewState edit_bar_state(const desktop::Rect& view);
// The bar hidden, the face speaking by the reply.
writer::WriterViewState written_reply_state(const desktop::Rect& view);

// Captures `display` with the program's own windows and without the pointer into `path`. False,
// with "writer shots: capture failed for PATH" or "writer shots: " and the save error on
// standard error, when either fails.
bool capture_shot(desktop::ScreenPort& screen, std::uint32_t display, const std::filesystem::path& path);

}  // namespace zanvel::selftest::writer_shots
