#include "core/agent/selftest/scenario_doubles.h"

#include <algorithm>

#include "core/util/text.h"

namespace zanvel::agent::selftest {

namespace {

constexpr desktop::Rect kVirtualDisplay{.x = 0, .y = 0, .width = 1920, .height = 1080};

std::string_view strip_char(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

std::string_view inner_of_say(std::string_view line) {
  constexpr std::string_view kOpen = "say(";
  if (!line.starts_with(kOpen) || line.size() == kOpen.size()) return {};
  std::string_view rest = line.substr(kOpen.size());
  if (rest.ends_with(");")) return rest.substr(0, rest.size() - 2);
  if (rest.ends_with(')')) return rest.substr(0, rest.size() - 1);
  return {};
}

}  // namespace

std::string FixedJpegScreen::name() const { return kind_ + "(" + std::to_string(jpeg_.size()) + " bytes)"; }

boost::asio::awaitable<std::optional<Bytes>> FixedJpegScreen::capture(std::uint32_t, float) { co_return jpeg_; }

desktop::PortResult<std::vector<desktop::PlatformDisplay>> VisualTestScreen::list_displays() {
  return std::vector<desktop::PlatformDisplay>{{.name = "Virtual", .rect = kVirtualDisplay, .scale = 1.0, .id = 0}};
}

desktop::PortResult<desktop::CapturedFrame> VisualTestScreen::capture_with_own_windows(const desktop::CaptureRequest&) {
  return desktop::CapturedFrame{.pixels = desktop::PixelBytes(64, 0xF0),
                                .rect = kVirtualDisplay,
                                .display = 0,
                                .pixel_width = 4,
                                .pixel_height = 4};
}

desktop::PortResult<desktop::CapturedFrame> VisualTestScreen::capture_display(const desktop::CaptureRequest& request) {
  return capture_with_own_windows(request);
}

desktop::PortResult<std::optional<std::uint32_t>> VisualTestScreen::display_under_cursor() {
  return std::optional<std::uint32_t>{};
}

desktop::PortResult<std::optional<desktop::CursorPoint>> VisualTestScreen::cursor_position() {
  return std::optional<desktop::CursorPoint>{};
}

std::string ScriptedTranscriber::name() const { return "ScriptedTranscriber(\"" + text_ + "\")"; }

boost::asio::awaitable<std::expected<std::string, std::string>> ScriptedTranscriber::transcribe(std::vector<float>) {
  co_return text_;
}

boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> UnreadyMemoryModel::generate(std::string,
                                                                                                    nlohmann::json) {
  co_return std::unexpected(memory::MemoryError::model("no memory model is ready"));
}

std::string said_text(std::string_view line) {
  std::string_view inner = util::trim_whitespace(inner_of_say(util::trim_whitespace(line)));
  return std::string(strip_char(strip_char(inner, '"'), '\''));
}

std::string RecordingInkSink::debug_name() const {
  std::lock_guard lock(heard_->mutex);
  std::string text = "RecordingInkSink { heard: {";
  for (std::size_t i = 0; i < heard_->lines.size(); ++i) {
    text += (i == 0 ? "\"" : ", \"") + heard_->lines[i] + "\"";
  }
  return text + "} }";
}

void RecordingInkSink::feed(const std::string& code, bool) {
  std::lock_guard lock(heard_->mutex);
  std::string_view rest = code;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string said = said_text(line);
    auto& heard = heard_->lines;
    if (!said.empty() && std::find(heard.begin(), heard.end(), said) == heard.end()) heard.push_back(std::move(said));
  }
}

boost::asio::awaitable<std::vector<std::string>> RecordingInkSink::lines(runtime::Clock::duration) {
  std::lock_guard lock(heard_->mutex);
  co_return heard_->lines;
}

boost::asio::awaitable<std::optional<std::vector<std::string>>> RecordingInkSink::done(runtime::Clock::duration) {
  co_return std::vector<std::string>{};
}

boost::asio::awaitable<bool> RecordingInkSink::capture_png(std::string) { co_return true; }

screen::lessons::LessonsContext make_tool_ctx(const std::filesystem::path& home,
                                              std::shared_ptr<screen::ScreenService> screen,
                                              std::shared_ptr<screen::lessons::InkSink> ink,
                                              std::shared_ptr<screen::lessons::DrawModel> model,
                                              runtime::Runtime& runtime) {
  return screen::lessons::LessonsContext(home, std::move(screen), std::move(ink), std::move(model), runtime);
}

}  // namespace zanvel::agent::selftest
