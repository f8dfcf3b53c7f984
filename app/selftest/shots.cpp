#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "app/selftest/shots.h"

namespace zanvel::selftest::shots {

namespace {

constexpr std::size_t kStoredBlockLimit = 65535;

std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// The CRC-32 of PNG chunks (ISO 3309), over `bytes`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.insert(out.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

std::expected<void, std::string> put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                                           std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(std::string("png chunk too large"));
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, crc32(std::span(out).subspan(type_at)));
  return {};
}

// The zlib stream of `data` in stored blocks, reserved at its exact size up front.
std::vector<std::uint8_t> stored_zlib(std::span<const std::uint8_t> data) {
  std::size_t n = data.size();
  std::vector<std::uint8_t> out;
  out.reserve(n + 5 * (n / kStoredBlockLimit) + 11);
  out.insert(out.end(), {0x78, 0x01});
  std::size_t offset = 0;
  do {
    std::size_t length = std::min(kStoredBlockLimit, n - offset);
    bool last = offset + length == n;
    out.push_back(last ? 1 : 0);
    put_u16_le(out, static_cast<std::uint16_t>(length));
    put_u16_le(out, static_cast<std::uint16_t>(~length));
    out.insert(out.end(), data.begin() + offset, data.begin() + offset + length);
    offset += length;
  } while (offset < n);
  put_u32_be(out, adler32(data));
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> rgba) {
  std::uint64_t stride = std::uint64_t{width} * 4;
  if (height != 0 && stride > std::numeric_limits<std::uint64_t>::max() / height) {
    return std::unexpected(std::string("png size overflow"));
  }
  std::uint64_t frame = stride * height;
  if (rgba.size() < frame) return std::unexpected(std::string("rgba buffer shorter than frame dimensions"));

  std::vector<std::uint8_t> filtered;
  filtered.reserve(static_cast<std::size_t>(height * (stride + 1)));
  for (std::uint64_t row = 0; row < height; ++row) {
    filtered.push_back(0);
    auto line = rgba.subspan(static_cast<std::size_t>(row * stride), static_cast<std::size_t>(stride));
    filtered.insert(filtered.end(), line.begin(), line.end());
  }

  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  for (auto chunk : {put_chunk(out, "IHDR", header), put_chunk(out, "IDAT", stored_zlib(filtered)),
                     put_chunk(out, "IEND", {})}) {
    if (!chunk) return std::unexpected(chunk.error());
  }
  return out;
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, std::uint32_t width,
                                           std::uint32_t height, std::span<const std::uint8_t> rgba) {
  auto bytes = encode_png(width, height, rgba);
  if (!bytes) return std::unexpected(bytes.error());
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected("create screenshot dir: " + error.message());
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return std::unexpected("write png " + path.string() + ": " + std::generic_category().message(errno));
  }
  bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
  int write_errno = errno;
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    return std::unexpected("write png " + path.string() + ": " +
                           std::generic_category().message(written ? errno : write_errno));
  }
  return {};
}

RgbaImage crop_rgba(std::span<const std::uint8_t> rgba, std::uint32_t source_width, std::uint32_t source_height,
                    std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  std::uint32_t left = std::min(x, source_width);
  std::uint32_t top = std::min(y, source_height);
  std::uint32_t w = std::min(width, source_width - left);
  std::uint32_t h = std::min(height, source_height - top);
  RgbaImage image{w, h, {}};
  if (w == 0 || h == 0) return image;
  std::uint64_t row_bytes = std::uint64_t{w} * 4;
  image.rgba.reserve(static_cast<std::size_t>(row_bytes * h));
  for (std::uint32_t i = 0; i < h; ++i) {
    std::uint64_t start = ((std::uint64_t{top} + i) * source_width + left) * 4;
    if (start + row_bytes > rgba.size()) continue;
    image.rgba.insert(image.rgba.end(), rgba.begin() + static_cast<std::ptrdiff_t>(start),
                      rgba.begin() + static_cast<std::ptrdiff_t>(start + row_bytes));
  }
  return image;
}

std::filesystem::path output_folder(const SelftestContext& context) {
  for (const std::string& arg : context.args) {
    if (!arg.starts_with("-")) return arg;
  }
  return context.home / "shots";
}

std::filesystem::path folder_past_overrides(const SelftestContext& context) {
  const std::vector<std::string>& args = context.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool pair = arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && i + 1 < args.size();
    if (pair) {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    std::error_code code;
    std::filesystem::path absolute = std::filesystem::absolute(arg, code);
    return code ? std::filesystem::path(arg) : absolute;
  }
  return context.home / "shots";
}

}  // namespace zanvel::selftest::shots
