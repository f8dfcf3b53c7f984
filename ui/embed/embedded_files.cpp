#include "ui/embed/embedded_files.h"

#include <algorithm>

#include <brotli/decode.h>

namespace zanvel::ui {

const EmbeddedFile* find_embedded_file(std::string_view path) {
  const auto files = embedded_files();
  const auto found = std::ranges::find(files, path, &EmbeddedFile::path);
  return found == files.end() ? nullptr : &*found;
}

std::expected<std::string, UiAssetError> decompress(const EmbeddedFile& file) {
  std::string plain(file.plain_size, '\0');
  std::size_t decoded_size = plain.size();
  const auto result = BrotliDecoderDecompress(file.brotli_bytes.size(), file.brotli_bytes.data(),
                                              &decoded_size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.plain_size) {
    return std::unexpected(UiAssetError{"embedded file " + std::string(file.path) + " does not decompress"});
  }
  return plain;
}

}  // namespace zanvel::ui
