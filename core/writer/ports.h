// The writer's ports besides the field port: its model, the front window's context, local
// dictation and the dictation's microphone, with the do-nothing context and transcriber the
// application starts with.
// Implementations are shared by the writer's tasks and must be safe from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/agent/audio_commands.h"
#include "core/writer/job.h"

namespace zanvel::writer {

class WriterModel {
 public:
  virtual ~WriterModel() = default;
  virtual std::string_view debug_name() const = 0;
  // The model's final answer, already read as JSON.
  virtual boost::asio::awaitable<std::expected<nlohmann::json, WriterError>> generate(WriterModelRequest request) = 0;
};

class WindowContext {
 public:
  virtual ~WindowContext() = default;
  virtual std::string_view debug_name() const = 0;
  // The end of the front window's text, newest last.
  virtual std::optional<std::string> window_text() = 0;
  // A JPEG screenshot of the front window.
  virtual boost::asio::awaitable<std::optional<std::string>> screenshot() = 0;
};

class NullWindowContext final : public WindowContext {
 public:
  std::string_view debug_name() const override { return "NullWindowContext"; }
  std::optional<std::string> window_text() override { return std::nullopt; }
  boost::asio::awaitable<std::optional<std::string>> screenshot() override { co_return std::nullopt; }
};

class DictationTranscriber {
 public:
  virtual ~DictationTranscriber() = default;
  // The implementation's name and fields.
  virtual std::string debug_name() const = 0;
  // The transcript of 16 kHz mono samples.
  virtual boost::asio::awaitable<std::expected<std::string, WriterError>> transcribe(std::vector<float> samples) = 0;
};

class NullDictationTranscriber final : public DictationTranscriber {
 public:
  std::string debug_name() const override { return "NullDictationTranscriber"; }
  boost::asio::awaitable<std::expected<std::string, WriterError>> transcribe(std::vector<float>) override {
    co_return std::unexpected(WriterError::speech("Local speech dictation is not configured."));
  }
};

// The microphone of a dictation: from open to close it hands the feed each 40 ms of
// echo-cancelled 16 kHz audio; a later open replaces the feed.
class DictationMicrophone {
 public:
  virtual ~DictationMicrophone() = default;
  virtual void open(agent::DictationFeed feed) = 0;
  virtual void close() = 0;
};

}  // namespace zanvel::writer
