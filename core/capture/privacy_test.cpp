#include "core/capture/privacy.h"

#include <gtest/gtest.h>

#include "core/files/unicode_text.h"

namespace zanvel::capture {

void PrintTo(const CleanUrl& clean, std::ostream* out) { *out << clean.url << " @ " << clean.host; }
void PrintTo(const Candidate& c, std::ostream* out) {
  *out << c.app << " | " << c.title << " | " << c.url << " | " << c.domain << " | " << c.content;
}

namespace {

using desktop::ForegroundSnapshot;
using desktop::UserPresence;

ForegroundSnapshot editor() {
  return ForegroundSnapshot{.app_id = "gedit", .app_name = "Text Editor", .title = "notes.txt", .text = "plans"};
}

ForegroundSnapshot browser(std::string url) {
  return ForegroundSnapshot{.app_id = "firefox", .app_name = "Firefox", .title = "Docs", .url = std::move(url),
                            .text = "page"};
}

TEST(CleanUrlTest, KeepsOnlyWhatMayBeStored) {
  struct Case {
    const char* address;
    std::optional<CleanUrl> expected;
  };
  const std::vector<std::string> ignored = {" Example.ORG. ", "", "..."};
  const Case cases[] = {
      {"https://Docs.Example.com/a/b?q=1#top", CleanUrl{"https://docs.example.com/a/b", "docs.example.com"}},
      {"  docs.example.com/x  ", CleanUrl{"https://docs.example.com/x", "docs.example.com"}},
      {"HTTP://example.com:80", CleanUrl{"http://example.com/", "example.com"}},
      {"https://example.com.", CleanUrl{"https://example.com/", "example.com"}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ftp://example.com/file", std::nullopt},
      {"file:///home/user/notes.txt", std::nullopt},
      {"https://", std::nullopt},
      {"https://user:secret@example.com/", std::nullopt},
      {"https://user@example.com/", std::nullopt},
      {"https://example.com/log%20in", std::nullopt},
      {"https://example.com/Sign-In", std::nullopt},
      {"https://example.com/checkout/cart", std::nullopt},
      {"https://example.com/?mode=incognito", std::nullopt},
      {"https://www.mybank.com/", std::nullopt},
      {"https://paypal.com/", std::nullopt},
      {"https://visa.com/", std::nullopt},
      {"https://visacard.com/", CleanUrl{"https://visacard.com/", "visacard.com"}},
      {"https://chase.com/", std::nullopt},
      {"https://example.org/", std::nullopt},
      {"https://docs.example.org/", std::nullopt},
      {"https://notexample.org/", CleanUrl{"https://notexample.org/", "notexample.org"}},
      {"https://example.com/login.html", std::nullopt},
      {"https://example.com/blogging", CleanUrl{"https://example.com/blogging", "example.com"}},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_url(c.address, ignored), c.expected) << c.address;
}

TEST(CleanUrlTest, RedactsSecretsInThePath) {
  const auto cleaned = clean_url("https://example.com/k/sk-abcdefghijklmnopqrstuvwxyz0123456789", {});
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned->url.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << cleaned->url;
}

TEST(PrivacyTextTest, DecodesCutsAndClips) {
  EXPECT_EQ(percent_decode_lossy("log%20in%2f%2F%zz%4"), "log in//%zz%4");
  EXPECT_EQ(percent_decode_lossy("%FF"), "\xEF\xBF\xBD");
  EXPECT_TRUE(is_sensitive_context("Please Sign in to continue"));
  EXPECT_TRUE(is_sensitive_context("OAuth2 consent"));
  EXPECT_FALSE(is_sensitive_context("Designing the sso-less flow") == false);
  EXPECT_FALSE(is_sensitive_context("passwordless"));
  EXPECT_FALSE(is_sensitive_context("A blog post"));
  const std::string long_text(10000, 'x');
  EXPECT_EQ(terminal_tail(long_text + "ü").size(), 3999u + 2u);
  EXPECT_EQ(terminal_tail("short"), "short");
  EXPECT_EQ(clip_text(std::string("a\0b", 3) + "cdef", 4), "abcd");
  EXPECT_EQ(files::count_chars(clip_text("ééééé", 3)), 3u);
}

TEST(CandidateTest, EachRuleDiscardsItsCase) {
  struct Case {
    const char* rule;
    UserPresence presence;
    ForegroundSnapshot snapshot;
    CaptureRules rules;
  };
  auto with = [](ForegroundSnapshot s, auto change) {
    change(s);
    return s;
  };
  const Case cases[] = {
      {"desktop locked", {.desktop_open = false}, editor(), {}},
      {"own window", {}, with(editor(), [](auto& s) { s.pid = 42; }), {.own_pid = 42}},
      {"no app", {}, with(editor(), [](auto& s) { s.app_id = " "; s.app_name = ""; }), {}},
      {"password manager id", {}, with(editor(), [](auto& s) { s.app_id = "keepassxc"; }), {}},
      {"password manager name", {}, with(editor(), [](auto& s) { s.app_name = "My 1Password"; }), {}},
      {"ignored id", {}, with(editor(), [](auto& s) { s.app_id = "spotify"; }), {.ignored = {"SpoTiFy"}}},
      {"ignored name", {}, editor(), {.ignored = {"text editor"}}},
      {"title filter", {}, editor(), {.title_filter = "Zanvel Capture Fixture"}},
      {"idle", {.idle = 301}, editor(), {}},
      {"idle in vlc without media", {.idle = 301}, with(editor(), [](auto& s) { s.app_id = "vlc"; }), {}},
      {"idle media elsewhere", {.idle = 301, .media_active = true}, editor(), {}},
      {"password field", {}, with(editor(), [](auto& s) { s.focused_password = true; }), {}},
      {"secure role", {}, with(editor(), [](auto& s) { s.focused_role = "SecureTextField"; }), {}},
      {"password role", {}, with(editor(), [](auto& s) { s.focused_role = "password text"; }), {}},
      {"sign-in title", {}, with(editor(), [](auto& s) { s.title = "Sign in - Mail"; }), {}},
      {"password name", {}, with(editor(), [](auto& s) { s.focused_name = "Password"; }), {}},
      {"private browser", {}, with(browser("https://example.com"), [](auto& s) { s.private_window = true; }), {}},
      {"browser without address", {}, browser(""), {}},
      {"browser without host", {}, browser("https://"), {}},
      {"browser on another scheme", {}, browser("about:blank"), {}},
      {"browser on a payment host", {}, browser("https://www.revolut.com/app"), {}},
      {"browser on an ignored site", {}, browser("https://mail.example.com/inbox"), {.ignored = {"example.com"}}},
      {"editor on a bad address", {}, with(editor(), [](auto& s) { s.url = "https://u:p@example.com"; }), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(candidate_of(c.presence, c.snapshot, c.rules), std::nullopt) << c.rule;
}

// A browser window without an address is never kept, any other window is: that tells which apps
// count as browsers. A browser is named by a whole word of its id or name, never by a piece of one.
TEST(CandidateTest, BrowsersAreNamedByWholeWords) {
  struct Case {
    const char* app_id;
    const char* app_name;
    bool browser;
  };
  const Case cases[] = {
      {"firefox", "Firefox", true},
      {"org.mozilla.firefox", "", true},
      {"google-chrome", "Google Chrome", true},
      {"chromium-browser", "Chromium", true},
      {"microsoft-edge", "Microsoft Edge", true},
      {"msedge", "", true},
      {"brave-browser", "", true},
      {"app.zen_browser.zen", "Zen", true},
      {"zenity", "zenity", false},
      {"frozen-bubble", "Frozen Bubble", false},
      {"operator", "Operator", false},
      {"knowledge", "Knowledge Base", false},
      {"chromecast-setup", "", false},
  };
  for (const Case& c : cases) {
    ForegroundSnapshot window = editor();
    window.app_id = c.app_id;
    window.app_name = c.app_name;
    EXPECT_EQ(candidate_of({}, window, {}).has_value(), !c.browser) << c.app_id;
  }
}

TEST(CandidateTest, KeptSightingsAreCleanedAndClipped) {
  EXPECT_EQ(candidate_of({}, browser("https://Docs.Example.com/p?q=1#f"), {}),
            (Candidate{"Firefox", "Docs", "https://docs.example.com/p", "docs.example.com", "page", "", ""}));
  EXPECT_EQ(candidate_of({}, browser("https://shop.example.com"), {.ignored = {"ample.com"}})->domain, "shop.example.com");
  auto file_editor = editor();
  file_editor.url = "file:///home/me/notes.txt";
  EXPECT_EQ(candidate_of({}, file_editor, {}),
            (Candidate{"Text Editor", "notes.txt", "", "", "plans", "", ""}));
  auto no_name = editor();
  no_name.app_name = "  ";
  no_name.app_id = " GEdit ";
  EXPECT_EQ(candidate_of({}, no_name, {})->app, "gedit");
  auto vlc = editor();
  vlc.app_id = "vlc";
  EXPECT_TRUE(candidate_of({.idle = 301, .media_active = true}, vlc, {}));
  EXPECT_TRUE(candidate_of({}, editor(), {.title_filter = "notes"}));
  EXPECT_TRUE(candidate_of({.idle = 9999}, editor(), {.title_filter = "notes"})) << "the filter replaces the idle rule";
  auto terminal = editor();
  terminal.app_id = "wt";
  terminal.text = std::string(6000, 'a') + std::string(4000, 'b');
  EXPECT_EQ(candidate_of({}, terminal, {})->content, std::string(4000, 'b'));
  auto long_title = editor();
  long_title.title = std::string(600, 't');
  EXPECT_EQ(candidate_of({}, long_title, {})->title.size(), 500u);
}

}  // namespace
}  // namespace zanvel::capture
