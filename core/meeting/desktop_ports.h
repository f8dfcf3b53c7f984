// The notes ports the app gives a meeting: the notes model over the user's model provider (the
// back-end and model the user chose), and the voice splitter, which on this system tells no
// voices apart, so the others track reads "Them" unless the model names a speaker. Safe from any
// task.
#pragma once

#include <memory>

#include "core/meeting/notes.h"
#include "core/proactive/ports.h"

namespace zanvel::meeting {

class ProviderNotesModel final : public NotesModel {
 public:
  explicit ProviderNotesModel(std::shared_ptr<proactive::ProactiveModel> model) : model_(std::move(model)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> complete_json(std::string system, std::string user,
                                                                                   std::chrono::seconds limit,
                                                                                   float temperature) override;

 private:
  std::shared_ptr<proactive::ProactiveModel> model_;
};

class DecliningVoiceSplitter final : public VoiceSplitter {
 public:
  std::expected<std::vector<SpeakerTurn>, std::string> split(const std::filesystem::path&) override {
    return std::unexpected(std::string("no voice splitter on this system"));
  }
};

}  // namespace zanvel::meeting
