#include "core/http/method_name.h"

namespace zanvel::http {

bool is_method_name(std::string_view method) {
  if (method.empty()) return false;
  for (const char c : method) {
    const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

}  // namespace zanvel::http
