// Writes the product mark as zanvel-<size>.png at the setup program's icon sizes into the folder
// named by the one argument.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "app/context/product_mark.h"
#include "setup/install_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zanvel-setup-icons FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  for (int size : zanvel::installer::kIconSizes) {
    auto png = zanvel::context::encode_png(zanvel::context::product_mark(size));
    if (!png) {
      std::fprintf(stderr, "zanvel-setup-icons: %s\n", png.error().message.c_str());
      return 1;
    }
    const auto path = folder / fmt::format("zanvel-{}.png", size);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png->data(), static_cast<std::streamsize>(png->size()));
    if (!out.flush()) {
      std::fprintf(stderr, "zanvel-setup-icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
