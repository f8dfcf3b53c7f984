// Model paths as the speech library takes them, and the check of a model file before the library
// reads it (the library may end the process on a file it cannot parse). Pure functions over the
// file system; safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/speech/speech_error.h"

namespace zanvel::speech {

// The path as NUL-terminated UTF-8 (a std::string's c_str()); Path when it is not valid UTF-8 or
// holds a NUL.
std::expected<std::string, SpeechModelError> model_path_to_c(const std::filesystem::path& path);

// `folder` / `name`, converted with model_path_to_c.
std::expected<std::string, SpeechModelError> model_file(const std::filesystem::path& folder, std::string_view name);

// What a model path must be before the library sees it.
enum class ModelEntry { File, Folder };

// Init naming `engine` unless `path` (links followed) is a non-empty regular file, or a folder.
std::expected<void, SpeechModelError> check_model_entry(const std::string& path, ModelEntry kind,
                                                        std::string_view engine);

}  // namespace zanvel::speech
