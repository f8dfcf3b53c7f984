#include "core/updater/update_error.h"

#include <gtest/gtest.h>

namespace zanvel::updater {
namespace {

TEST(UpdateErrorTexts, MessagesAndDiagnosticForms) {
  struct Case {
    UpdateError error;
    std::string message;
    std::string debug;
  };
  const Case cases[] = {
      {UpdateError::missing_release_key(), "release public key is not embedded in this build", "MissingReleaseKey"},
      {UpdateError::invalid_url(" x\"y"), "invalid update URL ' x\"y'", "InvalidUrl(\" x\\\"y\")"},
      {UpdateError::http_status("http://h/releases/linux/latest.json", 404),
       "http request to 'http://h/releases/linux/latest.json' returned status 404",
       "HttpStatus { url: \"http://h/releases/linux/latest.json\", status: 404 }"},
      {UpdateError::http_request("u", "timed out"), "http request to 'u' failed: timed out",
       "HttpRequest { url: \"u\", message: \"timed out\" }"},
      {UpdateError::oversized_download(262145, 262144), "download size 262145 bytes exceeds limit of 262144 bytes",
       "OversizedDownload { actual: 262145, limit: 262144 }"},
      {UpdateError::already_up_to_date("0.1.7 (808)", "0.1.7 (808)"), "already running 0.1.7 (808) (latest is 0.1.7 (808))",
       "AlreadyUpToDate { current: \"0.1.7 (808)\", candidate: \"0.1.7 (808)\" }"},
      {UpdateError::size_mismatch(5, 4), "download size mismatch: expected 5 bytes, got 4 bytes",
       "SizeMismatch { expected: 5, actual: 4 }"},
      {UpdateError::hash_mismatch("aa", "bb"), "SHA-256 mismatch: expected aa, got bb",
       "HashMismatch { expected: \"aa\", actual: \"bb\" }"},
      {UpdateError::missing_artifact("linux-x86_64"), "artifact for linux-x86_64 not present in release manifest",
       "MissingArtifact { platform: \"linux-x86_64\" }"},
      {UpdateError::install_failed("/b/zanvel", "line\nend"), "install failed at /b/zanvel: line\nend",
       "InstallFailed { path: \"/b/zanvel\", message: \"line\\nend\" }"},
      {UpdateError::io("/x", std::make_error_code(std::errc::no_such_file_or_directory)),
       "I/O error at /x: No such file or directory",
       "Io { path: \"/x\", source: Os { code: 2, message: \"No such file or directory\" } }"},
      {UpdateError::invalid_archive("archive missing bin/zanvel"), "archive invalid: archive missing bin/zanvel",
       "InvalidArchive(\"archive missing bin/zanvel\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace zanvel::updater
