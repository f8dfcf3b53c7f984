// Nothing else may be defined here: a test build links its own kVersionText in this file's place.
#include "core/release/version.h"

namespace zanvel::release {

constinit const std::string_view kVersionText = "0.1.7";

}  // namespace zanvel::release
