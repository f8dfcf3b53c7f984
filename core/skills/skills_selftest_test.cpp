#include "core/skills/skills_selftest.h"

#include <fstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::skills {
namespace {

namespace fs = std::filesystem;

class SkillsSelftest : public testing::Test {
 protected:
  bool run() {
    selftest::SelftestContext context;
    context.home = home_;
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(io, selftest_entry(std::move(context)),
                                        boost::asio::use_future);
    io.run();
    return result.get();
  }

  util::testing::ScratchDir scratch_;
  const fs::path& home_ = scratch_.path();
};

TEST_F(SkillsSelftest, PassesOnAFreshHome) {
  EXPECT_TRUE(run());
  EXPECT_TRUE(fs::exists(home_ / "skills.json"));
}

TEST_F(SkillsSelftest, FailsWhenAConnectionsFileExists) {
  std::ofstream(home_ / "connections.json") << "[]";
  EXPECT_FALSE(run());
}

TEST_F(SkillsSelftest, FailsWhenSkillsJsonCannotBeWritten) {
  fs::create_directory(home_ / "skills.json");
  EXPECT_FALSE(run());
}

TEST(SectionList, EmptyWithoutASection) {
  EXPECT_EQ(section_list(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(section_list("x"), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace zanvel::skills
