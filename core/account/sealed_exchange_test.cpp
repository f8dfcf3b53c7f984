#include "core/account/sealed_exchange.h"

#include <gtest/gtest.h>

#include "core/account/gateway_request.h"

namespace zanvel::account {
namespace {

TEST(CheckStatusTest, SuccessPassesAndFailuresCarryTheServiceMessageOrTheLabel) {
  struct Case {
    long status;
    std::string body;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {204, "", std::nullopt},
      {299, "not json", std::nullopt},
      {404, R"({"error":{"message":"not found"}})", "not found"},
      {500, "<html>down</html>", "Cloud context request failed (500)"},
      {400, R"({"error":"bad"})", "Cloud context request failed (400)"},
      {401, R"({"error":{"message":7}})", "Cloud context request failed (401)"},
      {199, "", "Cloud context request failed (199)"},
  };
  for (const auto& c : cases) {
    auto checked = exchange::check_status(c.status, c.body, "Cloud context");
    EXPECT_EQ(checked.has_value(), !c.message) << c.status;
    if (!checked) {
      EXPECT_EQ(checked.error().message(), *c.message);
      EXPECT_EQ(checked.error().status(), c.status);
    }
  }
}

TEST(InvitesReplyTest, ReadsTheCountAndTheInvitationsWithAnEmail) {
  auto invites = read_invites(
      R"({"left":2,"sent":[{"email":"a@x","joined":true},{"joined":true},{"email":"b@x"},{"email":"c@x","joined":"yes"}]})");
  ASSERT_TRUE(invites);
  EXPECT_EQ(invites->left, 2u);
  EXPECT_EQ(invites->sent, (std::vector<provider::SentInvite>{{"a@x", true}, {"b@x", false}, {"c@x", false}}));
  const std::pair<std::string, std::optional<std::uint64_t>> counts[] = {
      {R"({"left":-1})", std::nullopt}, {R"({"left":1.5})", std::nullopt}, {R"({"left":"3"})", std::nullopt},
      {R"({"left":3.0})", 3}, {R"({"sent":5})", std::nullopt}};
  for (const auto& [reply, left] : counts) {
    auto read = read_invites(reply);
    ASSERT_TRUE(read) << reply;
    EXPECT_EQ(read->left, left) << reply;
    EXPECT_TRUE(read->sent.empty());
  }
  EXPECT_FALSE(read_invites("[1]"));
  EXPECT_FALSE(read_invites("not json"));
}

}  // namespace
}  // namespace zanvel::account
