// Base64 of RFC 4648: the standard alphabet ("+/") and the URL-safe one ("-_"), with or without
// "=" padding. Decoding takes the one alphabet it is given, no white space, and padding only as
// asked. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::util {

enum class Base64Alphabet { Standard, UrlSafe };
// Padded: whole groups of four, the last filled with "="; decoding then needs them. Unpadded:
// no "=" written; decoding then takes text with or without the padding.
enum class Base64Padding { Padded, Unpadded };

std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                          Base64Padding padding = Base64Padding::Padded);

// The bytes, or none when `text` holds a character outside the alphabet, padding in the wrong
// place or amount, or a length no encoding has.
std::optional<std::string> base64_decode(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard,
                                         Base64Padding padding = Base64Padding::Padded);

}  // namespace zanvel::util
