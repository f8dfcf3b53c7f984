// The fixture page's request handler, the box pages and the box colours.
#include "app/selftest/fixture.h"

#include <gtest/gtest.h>

#include "app/selftest/window.h"

namespace zanvel::selftest {
namespace {

TEST(FixturePage, IsTheFixedMagentaDocument) {
  EXPECT_EQ(fixture::kFixturePage.size(), 479u);
  EXPECT_TRUE(fixture::kFixturePage.starts_with("<!doctype html><html><head><meta charset=utf-8><style>"));
  EXPECT_NE(fixture::kFixturePage.find("background:#ff00ff"), std::string_view::npos);
  EXPECT_TRUE(fixture::kFixturePage.ends_with("</script></body></html>"));
}

TEST(FixturePage, RequestsCountByTheirFirstSixBytes) {
  struct RequestCase {
    const char* address;
    int status;
    bool page;    // the page itself is the body
    bool ready;   // ready is set afterwards
    int clicks;   // clicks afterwards
  };
  const RequestCase cases[] = {
      {"/ready", 204, false, true, 0},      {"/ready?t=1", 204, false, true, 0},
      {"/readyish", 204, false, true, 0},   {"/click?x=3&y=4", 204, false, false, 1},
      {"/clicked", 204, false, false, 1},   {"/rea", 200, true, false, 0},
      {"/", 200, true, false, 0},           {"/clic", 200, true, false, 0},
      {"/index.html?ready", 200, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    fixture::FixtureCounters counters;
    auto response = fixture::handle_request(counters, c.address);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(counters.requests.load(), 1u);
    EXPECT_EQ(counters.ready.load(), c.ready);
    EXPECT_EQ(counters.clicks.load(), static_cast<std::uint64_t>(c.clicks));
    EXPECT_EQ(counters.html.load(), c.page ? 1u : 0u);
    if (c.page) {
      EXPECT_EQ(response.body, fixture::kFixturePage);
      EXPECT_EQ(response.headers, (std::map<std::string, std::string>{{"Content-Type", "text/html; charset=utf-8"}}));
    } else {
      EXPECT_TRUE(response.body.empty());
      EXPECT_TRUE(response.headers.empty());
    }
  }
}

TEST(FixturePage, CountersAddUpAndReadyStaysSet) {
  auto counters = std::make_shared<fixture::FixtureCounters>();
  auto handler = fixture::scheme_handler(counters);
  for (const char* path : {"/ready", "/ready", "/", "/click", "/"}) ASSERT_TRUE(handler(path));
  auto page = handler("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(page->body, fixture::kFixturePage);
  EXPECT_TRUE(counters->ready.load());
  EXPECT_EQ(counters->requests.load(), 6u);
  EXPECT_EQ(counters->html.load(), 3u);
  EXPECT_EQ(counters->clicks.load(), 1u);
}

TEST(BoxPages, ServeTheFirstSixHexDigitsOfThePathOrTheDarkDefault) {
  struct BoxCase {
    const char* path;
    const char* colour;
  };
  const BoxCase cases[] = {
      {"/ff00ff", "ff00ff"},     {"/FF00FF", "FF00FF"},     {"/FF00aa", "FF00aa"},
      {"/ff00ff00", "ff00ff"},   {"/ff00ffa", "ff00ff"},    {"/#0a0b0c", "0a0b0c"},
      {"/box/00ff00", "b00ff0"}, {"//12/34/56", "123456"},  {"/x1y2z3-4.5_6!", "123456"},
      {"/abc", "10141f"},        {"/ff00f", "10141f"},      {"/gg0000", "10141f"},
      {"/", "10141f"},           {"///", "10141f"},         {"", "10141f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto page = boxes::handle_request(c.path);
    EXPECT_EQ(page.mime_type, "text/html; charset=utf-8");
    EXPECT_TRUE(page.headers.empty());
    EXPECT_EQ(page.body,
              std::string("<!doctype html><html><head><style>html,body{margin:0;width:100%;height:100%;"
                          "overflow:hidden;background:#") +
                  c.colour + ";}</style></head><body></body></html>");
  }
}

TEST(BoxColour, ReadsEachChannelOrFallsBackToSixteen) {
  struct ColourCase {
    const char* text;
    shell::Rgba rgba;
  };
  const ColourCase cases[] = {
      {"00ffff", {0, 255, 255, 255}}, {"Ff8001", {255, 128, 1, 255}}, {"zz00ff", {16, 0, 255, 255}},
      {"f", {16, 16, 16, 255}},       {"", {16, 16, 16, 255}},        {"ff00", {255, 0, 16, 255}},
      {"ff0g11", {255, 16, 17, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    shell::Rgba rgba = window::box_colour(c.text);
    EXPECT_EQ(rgba.red, c.rgba.red);
    EXPECT_EQ(rgba.green, c.rgba.green);
    EXPECT_EQ(rgba.blue, c.rgba.blue);
    EXPECT_EQ(rgba.alpha, 255);
  }
  EXPECT_EQ(window::box_url("ff00ff"), "zanvelbox://localhost/ff00ff");
}

}  // namespace
}  // namespace zanvel::selftest
