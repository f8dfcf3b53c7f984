#include "core/calendar/accounts.h"

#include <fstream>

#include "core/calendar/calendar_fixture_for_tests.h"

namespace zanvel::calendar::oauth {
namespace {

class CalendarAccounts : public testing::CalendarFixture {
 protected:
  std::string client_file(const std::string& name, const std::string& text) {
    const auto path = scratch_.path() / name;
    std::ofstream(path) << text;
    return path.string();
  }
};

TEST(CalendarLists, SplitTrimsLowerCasesAndDropsEmptyPieces) {
  EXPECT_EQ(split_list(" A@X.com ,,b@y.org,\t, a@x.com"),
            (std::vector<std::string>{"a@x.com", "b@y.org", "a@x.com"}));
  EXPECT_TRUE(split_list("").empty());
  EXPECT_TRUE(split_list(" , ").empty());
}

TEST_F(CalendarAccounts, SavingCleansTheListAndAnEmptyOneRemovesTheName) {
  ASSERT_TRUE(save_account_list(*context_, {" first@a.com", "", "Second@b.com", "first@a.com"}));
  EXPECT_EQ(stored(kAccountsKey), "first@a.com,second@b.com");
  ASSERT_TRUE(save_account_list(*context_, {}));
  EXPECT_FALSE(stored(kAccountsKey));
}

TEST_F(CalendarAccounts, OnlyAccountsWithARefreshTokenAreConnectedAndTheListKeepsTheRest) {
  store(kAccountsKey, "a@x.com,b@x.com,c@y.org");
  store(secret_name(kRefreshPrefix, "a@x.com"), "r1");
  store(secret_name(kRefreshPrefix, "c@y.org"), "r3");
  EXPECT_EQ(connected_accounts(*context_), (std::vector<std::string>{"a@x.com", "c@y.org"}));
  EXPECT_EQ(stored(kAccountsKey), "a@x.com,b@x.com,c@y.org");
}

TEST_F(CalendarAccounts, AClientNeedsAnIdAndTheEmptyDomainHasNone) {
  store(secret_name(kClientIdPrefix, "x.com"), "id-x");
  store(secret_name(kClientIdPrefix, ""), "id-default");
  const auto client = client_credentials(*context_, "x.com");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->client_id, "id-x");
  EXPECT_EQ(client->client_secret, "") << "no secret stored gives the empty secret";
  store(secret_name(kClientSecretPrefix, "x.com"), "s");
  EXPECT_EQ(client_credentials(*context_, "x.com")->client_secret, "s");
  EXPECT_FALSE(client_credentials(*context_, "y.org"));
  EXPECT_FALSE(client_credentials(*context_, ""));
}

TEST_F(CalendarAccounts, StatusesListConnectedAccountsThenDomainsWithoutOne) {
  store(kAccountsKey, "me@d1.com,gone@d3.com");
  store(secret_name(kRefreshPrefix, "me@d1.com"), "r");
  store(kClientDomainsKey, "d1.com,d2.com");
  const auto rows = account_statuses(*context_);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].account, "me@d1.com");
  EXPECT_EQ(rows[0].domain, "d1.com");
  EXPECT_TRUE(rows[0].connected);
  EXPECT_FALSE(rows[1].account);
  EXPECT_EQ(rows[1].domain, "d2.com");
  EXPECT_FALSE(rows[1].connected);
}

TEST_F(CalendarAccounts, StatusesSeeAChangeMadeByAnotherHolderOfTheItem) {
  EXPECT_TRUE(account_statuses(*context_).empty());
  auto other = secrets::SecretStore::open(scratch_.path(), secrets::StoreMode::Selftest);
  ASSERT_TRUE(other->set(kClientDomainsKey, "late.org"));
  const auto rows = account_statuses(*context_);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].domain, "late.org");
}

TEST_F(CalendarAccounts, ImportStoresTheClientUnderTheCleanedDomain) {
  const auto file = client_file("c.json", R"({"installed":{"client_id":"id-1","client_secret":"sec-1"}})");
  const auto result = set_google_client(*secrets_, {file, "  @Corp.Example.COM@ "});
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.line, "Saved the Google client for corp.example.com.\n");
  EXPECT_EQ(stored("google-client-id:corp.example.com"), "id-1");
  EXPECT_EQ(stored("google-client-secret:corp.example.com"), "sec-1");
  EXPECT_EQ(stored(kClientDomainsKey), "corp.example.com");
}

TEST_F(CalendarAccounts, ImportAgainReplacesTheClientAndMovesItsDomainLast) {
  store(kClientDomainsKey, "a.com,b.com,c.com");
  store("google-client-secret:a.com", "old");
  const auto file = client_file("c.json", R"({"installed":{"client_id":"id-new"}})");
  ASSERT_TRUE(set_google_client(*secrets_, {file, "a.com"}).saved);
  EXPECT_EQ(stored(kClientDomainsKey), "b.com,c.com,a.com");
  EXPECT_EQ(stored("google-client-id:a.com"), "id-new");
  EXPECT_FALSE(stored("google-client-secret:a.com")) << "an empty secret removes the key";
  EXPECT_EQ(client_credentials(*context_, "a.com")->client_secret, "");
}

TEST_F(CalendarAccounts, ImportRefusalsPrintTheirLineAndStoreNothing) {
  const std::string usage =
      "Give the Desktop client file from Google Cloud and the Workspace domain (or gmail.com), for example: "
      "client_secret_....json example.com\n";
  const std::string domain_line = "The second argument is the Workspace domain, for example example.com\n";
  const auto good = client_file("good.json", R"({"installed":{"client_id":"id"}})");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{good}, usage},
      {{}, usage},
      {{(scratch_.path() / "missing.json").string(), "x.com"}, usage},
      {{client_file("text.json", "not json"), "x.com"}, usage},
      {{client_file("web.json", R"({"web":{"client_id":"id"}})"), "x.com"}, usage},
      {{client_file("empty-id.json", R"({"installed":{"client_id":""}})"), "x.com"}, usage},
      {{client_file("number-id.json", R"({"installed":{"client_id":7}})"), "x.com"}, usage},
      {{good, "me@x.com"}, domain_line},
      {{good, "localhost"}, domain_line},
      {{good, " @ "}, domain_line},
  };
  for (const auto& c : cases) {
    const auto result = set_google_client(*secrets_, c.args);
    EXPECT_FALSE(result.saved) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.line, c.line) << ::testing::PrintToString(c.args);
  }
  auto entries = secrets_->read_entries();
  ASSERT_TRUE(entries);
  EXPECT_FALSE(*entries) << "nothing was stored";
}

}  // namespace
}  // namespace zanvel::calendar::oauth
