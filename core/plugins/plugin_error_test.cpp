#include "core/plugins/plugin_error.h"

#include <gtest/gtest.h>

namespace zanvel::plugins {
namespace {

TEST(PluginErrorTexts, MessagesAndDiagnosticForms) {
  struct Case {
    PluginError error;
    std::string message;
    std::string debug;
  };
  const Case cases[] = {
      {PluginError::invalid_url("not a url"), "invalid store or download URL: not a url", "InvalidUrl(\"not a url\")"},
      {PluginError::http_config("no CA bundle"), "HTTP client configuration failed: no CA bundle",
       "HttpConfig(\"no CA bundle\")"},
      {PluginError::http("https://s/i.json", "timed out"), "request to https://s/i.json failed: timed out",
       "Http { url: \"https://s/i.json\", message: \"timed out\" }"},
      {PluginError::http_status("http://127.0.0.1:9/index.json", 404),
       "the server answered 404 for http://127.0.0.1:9/index.json",
       "HttpStatus { url: \"http://127.0.0.1:9/index.json\", status: 404 }"},
      {PluginError::invalid_index("missing field `tools` at line 1 column 80"),
       "invalid store index JSON: missing field `tools` at line 1 column 80",
       "InvalidIndex(\"missing field `tools` at line 1 column 80\")"},
      {PluginError::checksum_mismatch(), "the download does not match the store's checksum, so nothing was installed",
       "ChecksumMismatch"},
      {PluginError::signature_invalid("bad"), "signature verification failed: bad", "SignatureInvalid(\"bad\")"},
      {PluginError::archive_invalid("link escapes"), "invalid archive: link escapes", "ArchiveInvalid(\"link escapes\")"},
      {PluginError::app_install_failed("zanvel-agents", "busy"), "could not install zanvel-agents: busy",
       "AppInstallFailed { id: \"zanvel-agents\", message: \"busy\" }"},
      {PluginError::unsupported_platform("echo", "windows-x86_64"), "echo has no download for this system (windows-x86_64)",
       "UnsupportedPlatform { id: \"echo\", target: \"windows-x86_64\" }"},
      {PluginError::invalid_identifier(""), "invalid plugin identifier or version: ", "InvalidIdentifier(\"\")"},
      {PluginError::library_load("Echo", "cannot open"), "could not load Echo: cannot open",
       "LibraryLoad { name: \"Echo\", message: \"cannot open\" }"},
      {PluginError::missing_symbol("Echo", "zanvel_plugin"), "Echo has no zanvel_plugin entry",
       "MissingSymbol { name: \"Echo\", symbol: \"zanvel_plugin\" }"},
      {PluginError::describe_failed("Echo", "no reply"), "Echo: no reply",
       "DescribeFailed { name: \"Echo\", message: \"no reply\" }"},
      {PluginError::invalid_tool_prefix("Echo", "echo_", "say"),
       "Echo declares a tool without the required prefix 'echo_': say",
       "InvalidToolPrefix { name: \"Echo\", prefix: \"echo_\", tool: \"say\" }"},
      {PluginError::undeclared_tool("Echo", "echo_x"), "Echo declares a tool its store listing does not: echo_x",
       "UndeclaredTool { name: \"Echo\", tool: \"echo_x\" }"},
      {PluginError::missing_listed_tool("Echo", "echo_say"),
       "Echo does not declare a tool promised by its store listing: echo_say",
       "MissingListedTool { name: \"Echo\", tool: \"echo_say\" }"},
      {PluginError::duplicate_tool("Echo", "echo_say"), "Echo declares duplicate tool: echo_say",
       "DuplicateTool { name: \"Echo\", tool: \"echo_say\" }"},
      {PluginError::uses_mismatch("Echo"), "Echo uses parts of Zanvel its store listing does not match",
       "UsesMismatch { name: \"Echo\" }"},
      {PluginError::instructions_mismatch("Echo"), "Echo adds instructions that differ from its store listing",
       "InstructionsMismatch { name: \"Echo\" }"},
      {PluginError::tick_mismatch("Echo"), "Echo background tick declaration differs from its store listing",
       "TickMismatch { name: \"Echo\" }"},
      {PluginError::io("/p/index.json", std::make_error_code(std::errc::no_such_file_or_directory)),
       "I/O error at /p/index.json: No such file or directory",
       "Io { path: \"/p/index.json\", source: Os { code: 2, message: \"No such file or directory\" } }"},
      {PluginError::json("/p/plugins.json", json::ReadError{"expected value", json::Position{2, 5}}),
       "JSON error at /p/plugins.json: expected value at line 2 column 5",
       "Json { path: \"/p/plugins.json\", source: Error(\"expected value\", line: 2, column: 5) }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.error.to_string(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(PluginErrorTexts, TextsAreEscapedInTheDiagnosticFormOnly) {
  const PluginError error = PluginError::invalid_url("a\"b\\c\nd");
  EXPECT_EQ(error.to_string(), "invalid store or download URL: a\"b\\c\nd");
  EXPECT_EQ(error.debug(), "InvalidUrl(\"a\\\"b\\\\c\\nd\")");
}

}  // namespace
}  // namespace zanvel::plugins
