// Build tool: turns the built page application folder into the C++ source of the embedded
// file table (ui/embed/embedded_files.h). Usage: generate_embedded_files DIST_DIR OUTPUT_CPP
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

struct BuiltFile {
  std::string served_path;
  std::string mime_type;
  std::string plain;
  std::string compressed;
};

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string mime_type_of(const fs::path& path) {
  static const std::map<std::string, std::string> by_extension = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},    {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},   {".jpg", "image/jpeg"},     {".woff2", "font/woff2"},
      {".woff", "font/woff"},  {".ttf", "font/ttf"},       {".txt", "text/plain"},
      {".ico", "image/x-icon"}, {".wasm", "application/wasm"},
  };
  const auto found = by_extension.find(path.extension().string());
  return found == by_extension.end() ? "application/octet-stream" : found->second;
}

std::optional<std::string> brotli_compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t out_size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                        reinterpret_cast<const std::uint8_t*>(plain.data()), &out_size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return std::nullopt;
  out.resize(out_size);
  return out;
}

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string script_source_hash(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char base64[64] = {};
  const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length)) + "'";
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The bodies of the document's inline scripts: every <script> element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    const std::string tag = folded.substr(at, tag_end - at);
    const bool has_src = tag.find(" src=") != std::string::npos || tag.find(" src ") != std::string::npos;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

std::optional<std::vector<BuiltFile>> collect(const fs::path& dist) {
  std::vector<BuiltFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    auto plain = read_whole(entry.path());
    if (!plain) return std::nullopt;
    auto compressed = brotli_compress(*plain);
    if (!compressed) return std::nullopt;
    const std::string served = "/" + fs::relative(entry.path(), dist).generic_string();
    files.push_back({served, mime_type_of(entry.path()), std::move(*plain), std::move(*compressed)});
  }
  std::ranges::sort(files, {}, &BuiltFile::served_path);
  return files;
}

void write_bytes(std::ostream& out, std::string_view name, std::string_view bytes) {
  out << "alignas(16) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  out << "\n};\n\n";
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_hash_list(std::ostream& out, std::string_view name, const std::vector<std::string>& hashes) {
  out << "const std::string_view " << name << "[] = {";
  for (const auto& hash : hashes) out << "\n    " << cpp_string_literal(hash) << ',';
  if (hashes.empty()) out << "\"\"";
  out << "\n};\n";
}

std::string generate(const std::vector<BuiltFile>& files) {
  std::ostringstream out;
  out << "// Generated by ui/embed/generate_embedded_files.cpp from the built page application. Do not edit.\n"
         "// Format (declared in ui/embed/embedded_files.h, namespace zanvel::ui): kFiles, ordered by path, holds\n"
         "// { served path with a leading \"/\", MIME type, the whole file as one brotli stream, plain size };\n"
         "// kScriptHashes holds \"'sha256-<base64>'\" of every .js file in path order; kDocuments holds each\n"
         "// HTML document's inline script hashes (empty lists: the documents have no inline scripts).\n"
         "#include \"ui/embed/embedded_files.h\"\n\nnamespace zanvel::ui {\nnamespace {\n\n";
  std::vector<std::string> js_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> documents;
  for (std::size_t i = 0; i < files.size(); ++i) {
    write_bytes(out, "kFile" + std::to_string(i), files[i].compressed);
    if (files[i].served_path.ends_with(".js")) js_hashes.push_back(script_source_hash(files[i].plain));
    if (files[i].served_path.ends_with(".html")) {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(files[i].plain)) hashes.push_back(script_source_hash(script));
      documents.emplace_back(files[i].served_path, std::move(hashes));
    }
  }
  write_hash_list(out, "kScriptHashes", js_hashes);
  for (std::size_t i = 0; i < documents.size(); ++i) write_hash_list(out, "kDocument" + std::to_string(i), documents[i].second);

  out << "\nconst EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << cpp_string_literal(files[i].served_path) << ", " << cpp_string_literal(files[i].mime_type) << ", std::span(kFile" << i
        << "), " << files[i].plain.size() << "},\n";
  }
  out << "};\n\nconst DocumentScriptHashes kDocuments[] = {\n";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out << "    {" << cpp_string_literal(documents[i].first) << ", std::span(kDocument" << i << ").first(" << documents[i].second.size()
        << ")},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const EmbeddedFile> embedded_files() { return kFiles; }\n"
      << "std::span<const std::string_view> script_hashes() { return std::span(kScriptHashes).first(" << js_hashes.size()
      << "); }\n"
      << "std::span<const DocumentScriptHashes> inline_script_hashes() { return std::span(kDocuments).first("
      << documents.size() << "); }\n\n}  // namespace zanvel::ui\n";
  return out.str();
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: generate_embedded_files DIST_DIR OUTPUT_CPP\n";
    return 2;
  }
  const fs::path dist = argv[1];
  std::error_code error;
  if (!fs::is_regular_file(dist / "index.html", error)) {
    std::cerr << "generate_embedded_files: " << (dist / "index.html").string() << " is missing\n";
    return 1;
  }
  const auto files = collect(dist);
  if (!files) {
    std::cerr << "generate_embedded_files: cannot read or compress the files of " << dist.string() << "\n";
    return 1;
  }
  if (!write_text(argv[2], generate(*files))) {
    std::cerr << "generate_embedded_files: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
