// Libraries read as files: the linker's cache, the search order, what a library needs, and the
// constants of tiny functions, checked against what the loaded libraries answer.
#include "setup/library_file.h"

#include <elf.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using util::testing::ScratchDir;

struct CodeCase {
  const char* name;
  std::uint16_t machine;
  std::vector<std::uint8_t> code;
  std::optional<std::uint32_t> value;
};

TEST(LibraryFileTest, DecodesOnlyPlainConstantReturns) {
  const std::vector<CodeCase> cases = {
      {"mov, ret", EM_X86_64, {0xb8, 0x32, 0x00, 0x00, 0x00, 0xc3}, 50},
      {"end-branch, mov, ret", EM_X86_64, {0xf3, 0x0f, 0x1e, 0xfa, 0xb8, 0x02, 0x01, 0x00, 0x00, 0xc3}, 258},
      {"xor, ret", EM_X86_64, {0x31, 0xc0, 0xc3}, 0},
      {"xor (other form), ret", EM_X86_64, {0x33, 0xc0, 0xc3}, 0},
      {"mov without ret", EM_X86_64, {0xb8, 0x02, 0x00, 0x00, 0x00, 0x90}, std::nullopt},
      {"a real body", EM_X86_64, {0x55, 0x48, 0x89, 0xe5, 0xb8, 0x02, 0x00, 0x00, 0x00, 0x5d, 0xc3}, std::nullopt},
      {"cut short", EM_X86_64, {0xb8, 0x02, 0x00}, std::nullopt},
      {"jump elsewhere", EM_X86_64, {0xe9, 0x00, 0x10, 0x00, 0x00}, std::nullopt},
      {"movz w0, ret", EM_AARCH64, {0x40, 0x06, 0x80, 0x52, 0xc0, 0x03, 0x5f, 0xd6}, 50},
      {"bti, movz w0, ret", EM_AARCH64, {0x5f, 0x24, 0x03, 0xd5, 0x40, 0x00, 0x80, 0x52, 0xc0, 0x03, 0x5f, 0xd6}, 2},
      {"movz into w1", EM_AARCH64, {0x41, 0x06, 0x80, 0x52, 0xc0, 0x03, 0x5f, 0xd6}, std::nullopt},
      {"shifted movz", EM_AARCH64, {0x40, 0x06, 0xa0, 0x52, 0xc0, 0x03, 0x5f, 0xd6}, std::nullopt},
      {"another machine", EM_RISCV, {0xb8, 0x02, 0x00, 0x00, 0x00, 0xc3}, std::nullopt},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(decode_constant_return(c.machine, c.code), c.value) << c.name;
  }
}

// A cache of glibc's layout holding the given (name, path) entries, after an old-layout part
// when asked.
std::vector<std::uint8_t> make_cache(const std::vector<std::pair<std::string, std::string>>& entries, bool old_part = false) {
  const auto put32 = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  std::vector<std::uint8_t> layout(48 + 24 * entries.size());
  std::memcpy(layout.data(), "glibc-ld.so.cache1.1", 20);
  put32(layout, 20, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t entry = 48 + 24 * i;
    put32(layout, entry, 0x0303);
    for (const auto& [slot, text] : {std::pair{4, entries[i].first}, std::pair{8, entries[i].second}}) {
      put32(layout, entry + slot, static_cast<std::uint32_t>(layout.size()));
      layout.insert(layout.end(), text.begin(), text.end());
      layout.push_back(0);
    }
  }
  if (!old_part) return layout;
  std::vector<std::uint8_t> cache(16 + 12 * 3, 0);
  std::memcpy(cache.data(), "ld.so-1.7.0", 11);
  put32(cache, 12, 3);
  cache.resize((cache.size() + 7) / 8 * 8, 0);
  cache.insert(cache.end(), layout.begin(), layout.end());
  return cache;
}

TEST(LibraryFileTest, ReadsTheLinkersCache) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"libone.so.1", "/x/libone.so.1"}, {"libtwo.so.2", "/y/libtwo.so.2"}, {"libone.so.1", "/z/libone.so.1"}};
  for (bool old_part : {false, true}) {
    const auto cache = make_cache(entries, old_part);
    EXPECT_EQ(cached_library_paths(cache, "libone.so.1"), (std::vector<fs::path>{"/x/libone.so.1", "/z/libone.so.1"})) << old_part;
    EXPECT_EQ(cached_library_paths(cache, "libtwo.so.2"), (std::vector<fs::path>{"/y/libtwo.so.2"}));
    EXPECT_TRUE(cached_library_paths(cache, "libone.so").empty());
  }
  auto cache = make_cache(entries);
  cache[0] = 'G';
  EXPECT_TRUE(cached_library_paths(cache, "libone.so.1").empty()) << "another layout";
  cache = make_cache(entries);
  cache.resize(48 + 24);
  EXPECT_TRUE(cached_library_paths(cache, "libone.so.1").empty()) << "entries past the end";
  cache = make_cache(entries);
  cache.resize(cache.size() - 1);
  EXPECT_EQ(cached_library_paths(cache, "libone.so.1"), (std::vector<fs::path>{"/x/libone.so.1"})) << "a path without its end";
}

TEST(LibraryFileTest, TheSystemCacheNamesTheCLibrary) {
  const auto text = util::read_whole_file("/etc/ld.so.cache");
  ASSERT_TRUE(text.has_value());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  const auto paths = cached_library_paths(bytes, "libc.so.6");
  ASSERT_FALSE(paths.empty());
  EXPECT_TRUE(fs::exists(paths.front()));
}

TEST(LibraryFileTest, FindsLibrariesInTheLinkersOrder) {
  const LibraryFinder system(LibrarySearch::of_this_process());
  const auto gtk = system.find("libgtk-3.so.0");
  ASSERT_TRUE(gtk.has_value());
  EXPECT_TRUE(system.complete("libgtk-3.so.0"));
  EXPECT_FALSE(system.find("libzanvel-none.so.0").has_value());
  EXPECT_FALSE(system.complete("libzanvel-none.so.0"));

  ScratchDir scratch;
  const fs::path own = scratch.folder("own");
  fs::copy_file(*gtk, own / "libgtk-3.so.0");
  scratch.write("own/libfake.so.1", "not a library");
  LibrarySearch search = LibrarySearch::of_this_process();
  search.env_folders = {scratch / "empty", own};
  const LibraryFinder finder(search);
  EXPECT_EQ(finder.find("libgtk-3.so.0"), own / "libgtk-3.so.0") << "the environment's folders come first";
  EXPECT_FALSE(finder.find("libfake.so.1").has_value()) << "a file that is no library of this machine";
  EXPECT_EQ(finder.find((own / "libgtk-3.so.0").string()), own / "libgtk-3.so.0") << "a path is taken as it is";

  const LibraryFinder alone(LibrarySearch{{own}, scratch / "no-cache", {}});
  EXPECT_TRUE(alone.find("libgtk-3.so.0").has_value());
  EXPECT_FALSE(alone.complete("libgtk-3.so.0")) << "what it needs is not in its folder";
}

TEST(LibraryFileTest, ListsWhatALibraryNeeds) {
  const auto gtk = LibraryFinder(LibrarySearch::of_this_process()).find("libgtk-3.so.0");
  ASSERT_TRUE(gtk.has_value());
  const auto needed = needed_libraries(*gtk);
  ASSERT_TRUE(needed.has_value());
  EXPECT_NE(std::find(needed->begin(), needed->end(), "libgdk-3.so.0"), needed->end());
  EXPECT_NE(std::find(needed->begin(), needed->end(), "libc.so.6"), needed->end());
  ScratchDir scratch;
  EXPECT_FALSE(needed_libraries(scratch.write("text.so", "hello")).has_value());
  EXPECT_FALSE(needed_libraries(scratch / "missing.so").has_value());
}

TEST(LibraryFileTest, ReadsTheConstantsTheLoadedLibraryReturns) {
  const auto gtk = LibraryFinder(LibrarySearch::of_this_process()).find("libgtk-3.so.0");
  ASSERT_TRUE(gtk.has_value());
  const auto values = constant_returns(*gtk, {"gtk_get_micro_version", "gtk_init", "gtk_get_major_version",
                                              "gtk_no_such_function", "gtk_get_minor_version"});
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], gtk_get_micro_version());
  EXPECT_FALSE(values[1].has_value()) << "a function that does work";
  EXPECT_EQ(values[2], gtk_get_major_version());
  EXPECT_FALSE(values[3].has_value());
  EXPECT_EQ(values[4], gtk_get_minor_version());
  ScratchDir scratch;
  EXPECT_EQ(constant_returns(scratch.write("text.so", "hello"), {"gtk_get_major_version"}),
            (std::vector<std::optional<std::uint32_t>>{std::nullopt}));
}

}  // namespace
}  // namespace zanvel::installer
