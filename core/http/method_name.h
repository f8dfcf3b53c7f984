// Whether a text can stand as an HTTP request method: one or more token characters (RFC 9110).
#pragma once

#include <string_view>

namespace zanvel::http {

bool is_method_name(std::string_view method);

}  // namespace zanvel::http
