// VertexWriterModel: the writer's model port in the application. It sends each writer request
// through the provider's function-calling loop with a fixed model, an 8-second limit and the two
// tools recall and read_snapshots, answered from the memory and the activity store. Holds only
// shared handles; safe to use from any task.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/chat/memory_port.h"
#include "core/provider/tool_loop.h"
#include "core/writer/ports.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::writer {

inline constexpr std::string_view kWriterModelId = "gemini-3.5-flash-lite";

namespace ports {

// Answers the writer model's tool calls; never fails towards the loop.
class WriterToolPort final : public provider::model::ToolHandler {
 public:
  WriterToolPort(std::filesystem::path home, std::shared_ptr<chat::MemoryStore> memory)
      : home_(std::move(home)), memory_(std::move(memory)) {}
  boost::asio::awaitable<nlohmann::json> call(std::string name, nlohmann::json arguments) override;

 private:
  std::filesystem::path home_;
  std::shared_ptr<chat::MemoryStore> memory_;
};

class VertexWriterModel final : public WriterModel {
 public:
  std::string_view debug_name() const override { return "VertexWriterModel"; }
  boost::asio::awaitable<std::expected<nlohmann::json, WriterError>> generate(WriterModelRequest request) override;

  std::shared_ptr<provider::Provider> vertex;
  std::filesystem::path home;
  std::shared_ptr<chat::MemoryStore> memory;
  std::vector<nlohmann::json> tools;
  std::string model;
  std::chrono::milliseconds timeout{0};
};

std::shared_ptr<VertexWriterModel> build_vertex_model(std::shared_ptr<provider::Provider> vertex,
                                                      std::filesystem::path home,
                                                      std::shared_ptr<chat::MemoryStore> memory);

}  // namespace ports

}  // namespace zanvel::writer
