// WriterFixture: the field fixture the writer flow checks drive (a text box, a single-line field
// and a password box, one of them focused), and FakeField, its in-memory form. FakeField and the
// field port it hands out share one state behind one mutex; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/desktop/ports.h"
#include "core/writer/job.h"

namespace zanvel::writer {

class WriterFixture {
 public:
  virtual ~WriterFixture() = default;
  virtual std::shared_ptr<desktop::FieldPort> port() = 0;
  // Focuses the text box with this text and selection (characters) and reads it as the writer does.
  virtual std::expected<FieldRecord, WriterError> focus(std::string text, std::size_t start, std::size_t length) = 0;
  // Focuses the single-line field.
  virtual void move_focus() = 0;
  // Focuses the password box with this text.
  virtual void make_secure(std::string text) = 0;
  virtual std::string text() = 0;
  virtual std::string line_text() = 0;
  virtual std::string secure_text() = 0;
  // What the writer last put on the clipboard; none before.
  virtual std::optional<std::string> clipboard_text() = 0;
};

inline constexpr std::string_view kFixtureWindowTitle = "Zanvel writer selftest";

class FakeField final : public WriterFixture {
 public:
  enum class Focus { TextBox, Line, Secure };
  struct State {
    std::string text_box;
    std::string line;
    std::string secure;
    std::size_t selection_start = 0;
    std::size_t selection_length = 0;
    Focus focus = Focus::TextBox;
    std::optional<std::string> clipboard;
  };
  // The state the fake and its port share.
  struct Shared {
    std::mutex mutex;
    State state;
  };

  FakeField();

  std::shared_ptr<desktop::FieldPort> port() override { return port_; }
  std::expected<FieldRecord, WriterError> focus(std::string text, std::size_t start, std::size_t length) override;
  void move_focus() override;
  void make_secure(std::string text) override;
  std::string text() override;
  std::string line_text() override;
  std::string secure_text() override;
  std::optional<std::string> clipboard_text() override;

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<desktop::FieldPort> port_;
};

}  // namespace zanvel::writer
