// WindowWriterFixture: the WriterFixture over a real window of another program, the
// zanvel-writer-fixture window (text view, one-line entry, password entry), which it starts as
// a child and steers by its line protocol. The focused field is read through the desktop's own
// field port, exactly as the writer reads it. One exchange at a time: a mutex covers each
// command and its reply, and the close; safe from any thread. The field waits sleep the caller.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/desktop/records.h"
#include "core/writer/fixture.h"
#include "core/util/child_process.h"

namespace zanvel::writer {

inline constexpr std::string_view kFixtureProgramName = "zanvel-writer-fixture";

class WindowWriterFixture final : public WriterFixture {
 public:
  // Starts `program` with `args` and waits for its window and a focused field. Errors: "spawn
  // writer fixture: ...", "writer fixture ready failed: ...", "writer fixture never exposed a
  // focused field".
  static std::expected<std::shared_ptr<WindowWriterFixture>, std::string> open(
      std::shared_ptr<desktop::FieldPort> port, const std::filesystem::path& program,
      const std::vector<std::string>& args = {});
  ~WindowWriterFixture() override;

  std::shared_ptr<desktop::FieldPort> port() override { return port_; }
  std::expected<FieldRecord, WriterError> focus(std::string text, std::size_t start, std::size_t length) override;
  void move_focus() override;
  void make_secure(std::string text) override;
  std::string text() override { return read_text("view"); }
  std::string line_text() override { return read_text("field"); }
  std::string secure_text() override { return read_text("secure"); }
  std::optional<std::string> clipboard_text() override;

  // Sends `command` with a fresh "id" and gives its reply: none when the write failed, no reply
  // with that id came within 5 s (lines of other ids are dropped) or the reply is not JSON.
  std::optional<nlohmann::json> send_command(nlohmann::json command);
  // The string under `key` of a fresh "read" reply; empty when there is none.
  std::string read_text(const std::string& key);
  // The view's rectangle on the screen, from a fresh "read" reply.
  std::optional<desktop::Rect> view_rect();
  // Asks the window to close, waits 3 s at most for its end, then kills it. Once; later calls
  // and commands do nothing.
  void close();

 private:
  WindowWriterFixture(std::shared_ptr<desktop::FieldPort> port, util::ChildProcess child)
      : port_(std::move(port)), child_(std::move(child)) {}
  // Whether the port reports a field that `accept` takes, asking every `step` for `limit`.
  template <class Accept>
  bool wait_for_field(std::chrono::milliseconds limit, std::chrono::milliseconds step, Accept accept);

  std::shared_ptr<desktop::FieldPort> port_;
  std::mutex mutex_;
  util::ChildProcess child_;
  std::uint64_t next_id_ = 1;
  bool closed_ = false;
};

// The fixture program beside the running program.
std::expected<std::filesystem::path, std::string> fixture_program_beside_self();

}  // namespace zanvel::writer
