// The page application's built files, compiled into the program: for each file its served path,
// MIME type and whole contents as one brotli stream, plus the script hashes that the pages'
// content security policy needs. The table is generated from ui/dist when the program is built
// (by ui/embed/generate_embedded_files.cpp) and never changes; everything here is read-only and
// safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zanvel::ui {

struct EmbeddedFile {
  // The path inside the built folder with a leading "/": "/index.html", "/assets/index-<tag>.js".
  std::string_view path;
  // "text/html", "text/javascript", "text/css", "font/woff2", ... (by file extension).
  std::string_view mime_type;
  // The whole file as one brotli stream (RFC 7932).
  std::span<const std::uint8_t> brotli_bytes;
  // The size of the file before compression.
  std::size_t plain_size;
};

// The hashes of one HTML document's inline scripts, each written "'sha256-<base64>'".
struct DocumentScriptHashes {
  std::string_view document_path;
  std::span<const std::string_view> hashes;
};

struct UiAssetError {
  std::string message;
};

// Every embedded file, ordered by path.
std::span<const EmbeddedFile> embedded_files();

// One "'sha256-<base64 of the SHA-256 of the plain bytes>'" for each embedded ".js" file, in
// path order: the script sources the shell adds to the policy's "script-src".
std::span<const std::string_view> script_hashes();

// One entry for each embedded HTML document with the hashes of its inline scripts (an empty
// list when it has none).
std::span<const DocumentScriptHashes> inline_script_hashes();

// The entry served at exactly `path` (no query), or null.
const EmbeddedFile* find_embedded_file(std::string_view path);

// The file's plain bytes; an error only if its stored stream is broken, a defect of the build.
std::expected<std::string, UiAssetError> decompress(const EmbeddedFile& file);

}  // namespace zanvel::ui
