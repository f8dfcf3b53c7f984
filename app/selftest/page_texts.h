// What a self-test reads off a window's page beside its picture: the visible text of each element
// a selector finds, and whether those texts hold what the test seeded. element_texts is called
// from any thread but the main thread; the rest are pure.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/selftest/app_handle.h"

namespace zanvel::selftest {

// The rendered text of every element of the window's page that `selector` finds, in document
// order; an error when the page gives no answer within a few seconds.
std::expected<std::vector<std::string>, std::string> element_texts(const AppHandle& app,
                                                                   const std::shared_ptr<shell::Window>& window,
                                                                   std::string_view selector);

// `text` with every run of white space one space and none at either end.
std::string fold_space(std::string_view text);

// The first of `seeded` that none of `shown` holds, both with their white space folded.
std::optional<std::string> first_missing(const std::vector<std::string>& seeded, const std::vector<std::string>& shown);

}  // namespace zanvel::selftest
