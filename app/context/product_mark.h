// The product mark (a dark rounded tile with two light eyes), drawn at any square size, and its
// PNG form for the window and tray icons. Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <string>

#include "app/context/context.h"
#include "app/shell/window.h"

namespace zanvel::context {

// The mark as a `size` x `size` RGBA image; sizes below 1 give an empty image.
shell::Image product_mark(int size);

// `image` as PNG bytes.
std::expected<std::string, ContextError> encode_png(const shell::Image& image);

}  // namespace zanvel::context
