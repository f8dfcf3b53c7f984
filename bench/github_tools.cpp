// Measures the GitHub tools on the loopback mock API beside bare libcurl GETs of the same JSON
// with the same headers, in the same run: github_inbox beside one GET, github_read (five
// requests for a pull request) beside five GETs, github_my_work (three searches at once) beside
// one GET. Then, in rounds of their own, my_work's three searches as bare GETs at once through one
// libcurl multi handle beside one GET: what libcurl alone takes for them (printed, no goal).
// Goals: inbox at most 1.5x one GET, read at most 1.5x five GETs, my_work at most 2x one GET.
// Exits 1 when a goal is missed.
#include "bench/verdict.h"
#include "core/github/context.h"
#include "core/github/read_tools.h"
#include "core/github/selftest_mock.h"
#include "core/http/client.h"
#include "core/runtime/runtime.h"
#include "core/secrets/secret_store.h"
#include "core/util/scratch_folder.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

namespace gh = zanvel::github;
using Json = nlohmann::json;

std::size_t keep(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

curl_slist* github_headers() {
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Authorization: Bearer " + std::string(gh::selftest_mock::kSavedToken)).c_str());
  headers = curl_slist_append(headers, "Accept: application/vnd.github+json");
  headers = curl_slist_append(headers, "X-GitHub-Api-Version: 2022-11-28");
  headers = curl_slist_append(headers, "User-Agent: Zanvel");
  return headers;
}

void set_get(CURL* curl, const std::string& url, curl_slist* headers, std::string& body) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
}

// One plain GET with the GitHub headers; the body is parsed as the tools do.
std::size_t bare_get(CURL* curl, const std::string& url) {
  std::string body;
  curl_slist* headers = github_headers();
  set_get(curl, url, headers, body);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
  return Json::parse(body, nullptr, false).size();
}

// Plain GETs sent at once through one multi handle, each over a connection it keeps from one
// round to the next; every body is parsed as the tools do.
class BareGetsAtOnce {
 public:
  explicit BareGetsAtOnce(std::vector<std::string> urls) : urls_(std::move(urls)), multi_(curl_multi_init()) {
    for (std::size_t i = 0; i < urls_.size(); ++i) easy_.push_back(curl_easy_init());
  }
  BareGetsAtOnce(const BareGetsAtOnce&) = delete;
  BareGetsAtOnce& operator=(const BareGetsAtOnce&) = delete;
  ~BareGetsAtOnce() {
    for (CURL* curl : easy_) curl_easy_cleanup(curl);
    curl_multi_cleanup(multi_);
  }

  std::size_t get_all() {
    curl_slist* headers = github_headers();
    std::vector<std::string> bodies(easy_.size());
    for (std::size_t i = 0; i < easy_.size(); ++i) {
      set_get(easy_[i], urls_[i], headers, bodies[i]);
      curl_multi_add_handle(multi_, easy_[i]);
    }
    int running = 1;
    while (running > 0 && curl_multi_perform(multi_, &running) == CURLM_OK && running > 0) {
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < easy_.size(); ++i) {
      curl_multi_remove_handle(multi_, easy_[i]);
      size += Json::parse(bodies[i], nullptr, false).size();
    }
    curl_slist_free_all(headers);
    return size;
  }

 private:
  std::vector<std::string> urls_;
  CURLM* multi_;
  std::vector<CURL*> easy_;
};

}  // namespace

int main() {
  auto runtime = zanvel::runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  // The mock API has threads of its own, as the real API's servers do: on the client's two
  // workers its handlers would take turns with the client under test, and my_work's three
  // searches, which GitHub serves side by side, would be answered one after another.
  auto server_runtime = zanvel::runtime::Runtime::create({.workers = 3, .blocking_threads = 1});
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-github-bench-");
  if (!runtime || !server_runtime || !scratch) return 2;
  auto mock = gh::selftest_mock::start((*server_runtime)->executor());
  if (!mock) return 2;
  auto context = std::make_shared<gh::GitHubContext>();
  context->api_base = mock->base_url();
  context->secrets = zanvel::secrets::SecretStore::open(scratch->path(), zanvel::secrets::StoreMode::Selftest);
  (void)context->secrets->set(gh::kTokenSecret, gh::selftest_mock::kSavedToken);
  context->http = std::make_shared<zanvel::http::Client>((*runtime)->executor());
  // Judged inside the runtime, where the chat and the voice agent call the tools: the bench's own
  // hop into the runtime and back out of block_on (35-60 us, more than a third of one GET) is paid
  // by no caller of the product. The whole calls are printed beside.
  const auto timed_call = [](gh::GitHubContext& context, std::string name, Json args,
                             double& inside_ms) -> boost::asio::awaitable<std::size_t> {
    const auto start = std::chrono::steady_clock::now();
    auto reply = co_await gh::read::call(context, std::move(name), std::move(args));
    inside_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    co_return reply.size();
  };
  std::vector<std::vector<double>> inside(3);
  const auto tool = [&](const char* name, Json args, std::vector<double>* record = nullptr) {
    double inside_ms = 0;
    const std::size_t size = (*runtime)->block_on(timed_call(*context, name, std::move(args), inside_ms));
    if (record) record->push_back(inside_ms);
    return size;
  };
  if (!tool("github_read", Json{{"ref", "acme/app#42"}}) || tool("github_inbox", Json::object()) != 1) return 2;

  CURL* curl = curl_easy_init();
  const std::string base = mock->base_url();
  const std::vector<std::string> five{base + "/repos/acme/app/issues/42", base + "/repos/acme/app/issues/42/comments",
                                      base + "/repos/acme/app/pulls/42",
                                      base + "/repos/acme/app/commits/abc/check-runs",
                                      base + "/repos/acme/app/commits/abc/status"};
  const auto search = [&base](std::string_view terms) {
    return base + "/search/issues?q=is%3Aopen+" + std::string(terms) + "+archived%3Afalse&per_page=15&sort=updated";
  };
  BareGetsAtOnce three_searches(
      {search("is%3Apr+review-requested%3A%40me"), search("is%3Apr+author%3A%40me"), search("is%3Aissue+assignee%3A%40me")});
  std::size_t sink = 0;
  const auto times = zanvel::bench::alternating_rounds(
      101, {[&] { sink += tool("github_inbox", Json::object(), &inside[0]); },
            [&] { sink += bare_get(curl, base + "/notifications?all=false&per_page=20"); },
            [&] { sink += tool("github_read", Json{{"ref", "acme/app#42"}}, &inside[1]); },
            [&] {
              for (const auto& url : five) sink += bare_get(curl, url);
            },
            [&] { sink += tool("github_my_work", Json::object(), &inside[2]); }});
  // Rounds of their own, so that the figures above keep the order their rounds had.
  const auto libcurl_alone = zanvel::bench::alternating_rounds(
      101, {[&] { sink += bare_get(curl, base + "/notifications?all=false&per_page=20"); },
            [&] { sink += three_searches.get_all(); }});
  curl_easy_cleanup(curl);
  fmt::print("whole calls: inbox {:.3f} ms, one GET {:.3f} ms, read {:.3f} ms, five GETs {:.3f} ms, my_work {:.3f} ms ({})\n",
             zanvel::bench::median(times[0]), zanvel::bench::median(times[1]), zanvel::bench::median(times[2]),
             zanvel::bench::median(times[3]), zanvel::bench::median(times[4]), sink);
  fmt::print("whole calls through block_on: inbox {:.3f}x one GET, read {:.3f}x five GETs, my_work {:.3f}x one GET\n",
             zanvel::bench::paired_ratio(times[0], times[1]), zanvel::bench::paired_ratio(times[2], times[3]),
             zanvel::bench::paired_ratio(times[4], times[1]));
  fmt::print("libcurl alone, own rounds: my_work's three searches as bare GETs at once {:.3f} ms, {:.3f}x one GET\n",
             zanvel::bench::median(libcurl_alone[1]), zanvel::bench::paired_ratio(libcurl_alone[1], libcurl_alone[0]));
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("github_inbox / one bare GET", zanvel::bench::paired_ratio(inside[0], times[1]), 1.5);
  verdicts.at_most("github_read / five bare GETs", zanvel::bench::paired_ratio(inside[1], times[3]), 1.5);
  verdicts.at_most("github_my_work / one bare GET", zanvel::bench::paired_ratio(inside[2], times[1]), 2.0);
  return verdicts.exit_code();
}
