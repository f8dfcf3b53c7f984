#include "core/provider/http_status.h"

#include <gtest/gtest.h>

namespace zanvel::provider::http {
namespace {

struct StatusCase {
  long status;
  const char* body;
  const char* message;
};

TEST(ErrorFromStatus, TakesTheBodysMessageOrNamesTheStatus) {
  const StatusCase cases[] = {
      {401, R"({"error":{"message":"bad key"}})", "bad key"},
      {404, R"({"error":"model not found"})", "model not found"},
      {500, R"({"message":"overloaded"})", "overloaded"},
      {502, "<html>Bad Gateway</html>", "Custom API request failed (502)"},
      // A blank text tells the user nothing: the next source, else the status.
      {500, R"({"error":{"message":""}})", "Custom API request failed (500)"},
      {400, R"({"error":" ","message":"context too long"})", "context too long"},
      {503, R"({"error":{"message":" \n"},"message":""})", "Custom API request failed (503)"},
  };
  for (const StatusCase& c : cases) {
    const auto failure = error_from_status(c.status, c.body, "Custom API");
    ASSERT_TRUE(failure) << c.body;
    EXPECT_EQ(failure->message(), c.message) << c.body;
    EXPECT_EQ(failure->status(), c.status) << c.body;
  }
  EXPECT_FALSE(error_from_status(204, R"({"error":{"message":"x"}})", "Custom API"));
}

}  // namespace
}  // namespace zanvel::provider::http
