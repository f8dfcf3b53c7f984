#include "core/speech/model_path.h"

#include <system_error>

#include "core/util/utf8.h"

namespace zanvel::speech {

std::expected<std::string, SpeechModelError> model_path_to_c(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (bytes.find('\0') != std::string::npos || !util::is_valid_utf8(bytes)) {
    return std::unexpected(SpeechModelError::path());
  }
  return bytes;
}

std::expected<std::string, SpeechModelError> model_file(const std::filesystem::path& folder, std::string_view name) {
  return model_path_to_c(folder / name);
}

std::expected<void, SpeechModelError> check_model_entry(const std::string& path, ModelEntry kind,
                                                        std::string_view engine) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  const bool fits = kind == ModelEntry::Folder
                        ? std::filesystem::is_directory(status)
                        : std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, error) > 0 && !error;
  if (!fits) return std::unexpected(SpeechModelError::init(engine));
  return {};
}

}  // namespace zanvel::speech
