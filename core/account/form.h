// application/x-www-form-urlencoded text: ASCII letters, digits and "*-._" stay, a blank becomes
// "+", every other byte "%" and two upper-case hexadecimal digits. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zanvel::account {

std::string form_encode(std::string_view text);

// key=value pairs, each side encoded, joined with "&".
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace zanvel::account
