# Writes OUTPUT, a C++ source that defines the bytes of INPUT as
#   namespace zanvel::embedded { extern const std::span<const std::uint8_t> SYMBOL; }
# Run as: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include <cstdint>
#include <span>

namespace zanvel::embedded {
namespace {
const std::uint8_t kBytes[${size} + 1] = {
${bytes}0};
}  // namespace
extern const std::span<const std::uint8_t> ${SYMBOL}(kBytes, ${size});
}  // namespace zanvel::embedded
")
