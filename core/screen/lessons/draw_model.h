// The model that writes a drawing program for a request and a screenshot, streaming its reply,
// and the scripted double of the self-tests. Calls come from one task at a time.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace zanvel::screen::lessons {

// Called with each piece of reply text, in order, while the stream runs.
using ChunkCallback = std::function<void(std::string_view)>;

class DrawModel {
 public:
  virtual ~DrawModel() = default;
  virtual std::string debug_name() const = 0;
  // Stored in lesson.json as "model".
  virtual std::string model_name() const = 0;
  // Ends in success or in an error text shown to the voice model.
  virtual boost::asio::awaitable<std::expected<void, std::string>> stream_program(
      std::string instruction, std::string request, std::string image_base64, ChunkCallback on_chunk) = 0;
};

// Streams one fixed program in one piece, ignoring what it is given.
class ScriptedDrawModel : public DrawModel {
 public:
  static constexpr std::string_view kProgram = "say(\"Here is the Save button.\");\nring(500, 500, 60);\n";

  std::string debug_name() const override { return "ScriptedDrawModel"; }
  std::string model_name() const override { return "scripted-draw"; }
  boost::asio::awaitable<std::expected<void, std::string>> stream_program(std::string, std::string, std::string,
                                                                          ChunkCallback on_chunk) override {
    on_chunk(kProgram);
    co_return std::expected<void, std::string>{};
  }
};

}  // namespace zanvel::screen::lessons
