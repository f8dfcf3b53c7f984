#include "core/writer/window_fixture.h"

#include <iostream>
#include <thread>

#include "core/writer/field.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::seconds kReadyLimit{15};
constexpr std::chrono::seconds kFirstFieldLimit{8};
constexpr milliseconds kFirstFieldStep{50};
constexpr std::chrono::seconds kReplyLimit{5};
constexpr std::chrono::seconds kFocusLimit{3};
constexpr std::chrono::seconds kMoveLimit{2};
constexpr milliseconds kFocusStep{25};
constexpr std::chrono::seconds kCloseLimit{3};
// The accessible name of the fixture's one-line entry.
constexpr std::string_view kLineName = "Line";

std::string no_line_reason(util::ChildProcess::NoLine why) {
  switch (why) {
    case util::ChildProcess::NoLine::TimedOut: return "timed out waiting for the reply";
    case util::ChildProcess::NoLine::Ended: return "the fixture's output has ended";
    case util::ChildProcess::NoLine::Failed: return "reading the fixture's output failed";
  }
  return "";
}

bool matches(const std::expected<FieldRecord, WriterError>& read, const std::string& text, std::size_t start,
             std::size_t length) {
  return read && read->text == text && read->selection_start == start && read->selection_length == length;
}

}  // namespace

std::expected<std::shared_ptr<WindowWriterFixture>, std::string> WindowWriterFixture::open(
    std::shared_ptr<desktop::FieldPort> port, const std::filesystem::path& program,
    const std::vector<std::string>& args) {
  auto child = util::ChildProcess::spawn(program, args, {});
  if (!child) return std::unexpected("spawn writer fixture: " + program.string() + ": " + child.error());
  auto first = child->read_line_until(SteadyClock::now() + kReadyLimit);
  if (!first || first->find("ready") == std::string::npos) {
    std::string got = first ? "the line " + json(*first).dump() : no_line_reason(first.error());
    child->end_within(milliseconds(0));
    return std::unexpected("writer fixture ready failed: " + got);
  }
  std::shared_ptr<WindowWriterFixture> fixture(new WindowWriterFixture(std::move(port), std::move(*child)));
  if (!fixture->wait_for_field(kFirstFieldLimit, kFirstFieldStep, [](const FieldRecord&) { return true; })) {
    fixture->close();
    return std::unexpected(std::string("writer fixture never exposed a focused field"));
  }
  return fixture;
}

WindowWriterFixture::~WindowWriterFixture() { close(); }

template <class Accept>
bool WindowWriterFixture::wait_for_field(milliseconds limit, milliseconds step, Accept accept) {
  const auto until = SteadyClock::now() + limit;
  while (true) {
    auto read = field::read_port(port_);
    if (read && *read && accept(**read)) return true;
    if (SteadyClock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
}

std::optional<json> WindowWriterFixture::send_command(json command) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  const std::uint64_t id = next_id_++;
  command["id"] = id;
  if (!child_.write_all(command.dump() + "\n")) return std::nullopt;
  const auto deadline = SteadyClock::now() + kReplyLimit;
  while (true) {
    auto line = child_.read_line_until(deadline);
    if (!line) {
      std::cerr << "writer: fixture command timed out after " << kReplyLimit.count()
                << "s: " << no_line_reason(line.error()) << std::endl;
      return std::nullopt;
    }
    json reply = json::parse(*line, nullptr, false);
    // A reply to an earlier command that came after its caller stopped waiting.
    if (reply.is_object() && reply.value("id", json()) != json(id)) continue;
    if (reply.is_discarded()) return std::nullopt;
    return reply;
  }
}

std::string WindowWriterFixture::read_text(const std::string& key) {
  auto reply = send_command({{"op", "read"}});
  if (!reply || !reply->is_object() || !(*reply)[key].is_string()) return "";
  return (*reply)[key].get<std::string>();
}

std::optional<desktop::Rect> WindowWriterFixture::view_rect() {
  auto reply = send_command({{"op", "read"}});
  if (!reply || !reply->is_object()) return std::nullopt;
  for (const char* key : {"x", "y", "w", "h"}) {
    if (!(*reply)[key].is_number()) return std::nullopt;
  }
  return desktop::Rect{(*reply)["x"].get<double>(), (*reply)["y"].get<double>(), (*reply)["w"].get<double>(),
                       (*reply)["h"].get<double>()};
}

std::expected<FieldRecord, WriterError> WindowWriterFixture::focus(std::string text, std::size_t start,
                                                                   std::size_t length) {
  send_command({{"op", "set_view"}, {"text", text}, {"start", start}, {"len", length}});
  const auto until = SteadyClock::now() + kFocusLimit;
  while (SteadyClock::now() < until) {
    auto read = field::read_field(port_);
    if (matches(read, text, start, length)) return read;
    std::this_thread::sleep_for(kFocusStep);
  }
  return field::read_field(port_);
}

void WindowWriterFixture::move_focus() {
  send_command({{"op", "focus_secondary"}});
  wait_for_field(kMoveLimit, kFocusStep, [](const FieldRecord& f) { return !f.is_password && f.name == kLineName; });
}

void WindowWriterFixture::make_secure(std::string text) {
  send_command({{"op", "focus_secure"}, {"secret", std::move(text)}});
  wait_for_field(kMoveLimit, kFocusStep, [](const FieldRecord& f) { return f.is_password; });
}

std::optional<std::string> WindowWriterFixture::clipboard_text() {
  auto reply = send_command({{"op", "clipboard"}});
  if (!reply || !reply->is_object() || !(*reply)["clipboard"].is_string()) return std::nullopt;
  return (*reply)["clipboard"].get<std::string>();
}

void WindowWriterFixture::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  (void)child_.write_all(json{{"op", "close"}, {"id", next_id_++}}.dump() + "\n");
  child_.end_within(kCloseLimit);
}

std::expected<std::filesystem::path, std::string> fixture_program_beside_self() {
  auto self = util::current_exe();
  if (!self) return std::unexpected(self.error());
  return self->parent_path() / kFixtureProgramName;
}

}  // namespace zanvel::writer
