// The model that writes a drawing program for a request and a screenshot, streaming its reply,
// and the scripted double of the self-tests. Calls come from one task at a time.
#pragma once

#include <array>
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

// Streams a fixed program that draws a 3D cube on a base, one line and one line feed at a time.
class Scripted3DModel : public DrawModel {
 public:
  static constexpr std::array<std::string_view, 6> kLines = {
      R"(step(1); say("Here is a 3D cube standing on its base.");)",
      R"(const f = figure(260, 110, 480, 420, { tilt: 20, spin: 0.6 });)",
      R"(f.box("base", [0, -0.45, 0], [1.4, 0.12, 1.4], { mat: "glass" });)",
      R"(f.box("cube", [0, 0.15, 0], [0.9, 0.9, 0.9], { mat: "glow" });)",
      R"(f.label("cube", "Cube");)",
      R"(lessonTitle("3D Cube");)",
  };

  std::string debug_name() const override { return "Scripted3DModel"; }
  std::string model_name() const override { return "gemini-3.8-flash"; }
  boost::asio::awaitable<std::expected<void, std::string>> stream_program(std::string, std::string, std::string,
                                                                          ChunkCallback on_chunk) override {
    for (std::string_view line : kLines) {
      on_chunk(line);
      on_chunk("\n");
    }
    co_return std::expected<void, std::string>{};
  }
};

}  // namespace zanvel::screen::lessons
