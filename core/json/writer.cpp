#include "core/json/writer.h"

#include <cmath>

#include "core/json/append.h"
#include "core/json/utf8.h"

namespace zanvel::json {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_control(std::string& out, unsigned char c) {
  switch (c) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  out += "\\u00";
  out.push_back(kHexDigits[c >> 4]);
  out.push_back(kHexDigits[c & 0xF]);
}

// Adds ".0" to a shortest form that would otherwise read back as an integer.
void append_shortest(std::string& out, const char* begin, const char* end) {
  out.append(begin, end);
  for (const char* p = begin; p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') return;
  }
  out += ".0";
}

// The shortest form that reads back as the same `Floating`; null when it is not finite.
template <class Floating>
void append_floating(std::string& out, Floating value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  append_shortest(out, digits, result.ptr);
}

template <class Json>
void append_any(std::string& out, const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, it.key());
        out.push_back(':');
        append_any(out, it.value());
      }
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_any(out, item);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      append_string(out, *value.template get_ptr<const typename Json::string_t*>());
      return;
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      append_integer(out, value.template get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      append_integer(out, value.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      append_double(out, value.template get<double>());
      return;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
  }
}

template <class Json>
std::string pretty(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Sequence sequence = check_utf8_sequence(p, end);
      if (sequence.valid) {
        p += sequence.length;
        continue;
      }
      out.append(run, p);
      out += "\xEF\xBF\xBD";
      p += sequence.length;
      run = p;
      continue;
    }
    out.append(run, p);
    if (c < 0x20) {
      append_control(out, c);
    } else {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
    run = ++p;
  }
  out.append(run, p);
  out.push_back('"');
}

void append_double(std::string& out, double value) { append_floating(out, value); }

void append_float(std::string& out, float value) { append_floating(out, value); }

void append_value(std::string& out, const nlohmann::ordered_json& value) { append_any(out, value); }
void append_value(std::string& out, const nlohmann::json& value) { append_any(out, value); }

std::string write_compact(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string write_compact(const nlohmann::json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string write_pretty(const nlohmann::ordered_json& value) { return pretty(value); }
std::string write_pretty(const nlohmann::json& value) { return pretty(value); }

}  // namespace zanvel::json
