#include "core/home/home.h"

#include "core/util/utf8.h"

namespace zanvel::home {
namespace {

std::string display(const std::filesystem::path& path) { return util::utf8_lossy(path.native()); }

struct MessageOf {
  std::string operator()(const HomeError::NoDataDir&) const {
    return "could not determine user data directory";
  }
  std::string operator()(const HomeError::NoHomeDir&) const {
    return "could not determine user home directory";
  }
  std::string operator()(const HomeError::MissingScratchHome&) const {
    return "selftest requires ZANVEL_HOME to point to a scratch folder";
  }
  std::string operator()(const HomeError::Io& io) const {
    return "I/O error at " + display(io.path) + ": " + io.error;
  }
  std::string operator()(const HomeError::Json& json) const {
    return "invalid JSON in " + display(json.path) + ": " + json.error;
  }
};

}  // namespace

HomeError HomeError::io(std::filesystem::path path, std::string error) {
  return HomeError(Io{std::move(path), std::move(error)});
}

HomeError HomeError::json(std::filesystem::path path, std::string error) {
  return HomeError(Json{std::move(path), std::move(error)});
}

std::string HomeError::message() const { return std::visit(MessageOf{}, value_); }

}  // namespace zanvel::home
