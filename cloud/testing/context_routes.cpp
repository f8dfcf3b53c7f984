#include "cloud/testing/context_routes.h"

#include <cmath>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "cloud/testing/attest_routes.h"
#include "core/cloud/key_hash.h"
#include "core/cloud_context/records.h"
#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "core/util/utf8.h"
#include "core/util/wall_clock.h"
#include "zanvel/deployment.h"

namespace zanvel::cloud::testing::selftest_routes {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kFilesPrefix = "/v1/context/files/";
constexpr std::string_view kChatsPrefix = "/v1/context/chats/";

TestReply json_reply(std::string status, const Json& body) { return {std::move(status), "application/json", json::write_compact(body)}; }
TestReply ok() { return {"200 OK", "application/json", R"({"ok":true})"}; }
TestReply empty(std::string status) { return {std::move(status), "application/json", "{}"}; }

std::optional<Json> parse(std::string_view body) {
  auto parsed = json::parse_sorted(body);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> unwrap(EVP_PKEY* key, std::string_view wrapped) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) != 1) {
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(wrapped.data());
  std::size_t length = 0;
  if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, wrapped.size()) != 1) return std::nullopt;
  std::string out(length, '\0');
  if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, wrapped.size()) != 1) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

TestReply load_key(TestContextService& service, std::string_view body) {
  auto parsed = parse(body);
  if (!parsed || !parsed->is_object() || !parsed->contains("wrapped") || !(*parsed)["wrapped"].is_string()) return empty("400 Bad Request");
  auto wrapped = util::base64_decode((*parsed)["wrapped"].get<std::string>());
  if (!wrapped) return empty("400 Bad Request");
  auto key = unwrap(service.wrapping_key.get(), *wrapped);
  if (!key || key->size() != 32) return empty("400 Bad Request");
  service.store.vault_key = std::move(*key);
  return ok();
}

std::string nonce_of(std::string_view query) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.starts_with("nonce=")) return std::string(piece.substr(6));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

Json id_list(const TestContextStore& store) {
  Json ids = Json::array();
  for (const auto& [id, data] : store.records) ids.push_back(id);
  for (const auto& [id, chat] : store.chats) ids.push_back("chat:" + id);
  if (store.preferences) ids.push_back("preferences");
  return Json{{"ids", std::move(ids)}};
}

Json inbox_json(const TestContextStore& store) {
  Json items = Json::array();
  for (const auto& item : store.inbox) items.push_back(Json{{"data", item.data}, {"id", item.id}});
  return items;
}

Json chat_list_json(const TestContextStore& store) {
  Json chats = Json::array();
  for (const auto& [id, chat] : store.chats) {
    Json title = chat.is_object() && chat.contains("title") ? chat["title"] : Json(nullptr);
    chats.push_back(Json{{"id", id}, {"title", std::move(title)}});
  }
  return chats;
}

TestReply files_route(TestContextStore& store, std::string_view method, std::string_view id, std::string_view body) {
  if (method == "PUT") {
    if (id != "file:" + util::sha256_hex(body)) return empty("400 Bad Request");
    store.files[std::string(id)] = std::string(body);
    return ok();
  }
  if (method != "GET") return empty("404 Not Found");
  auto found = store.files.find(std::string(id));
  if (found == store.files.end()) return empty("404 Not Found");
  return {"200 OK", "application/octet-stream", found->second};
}

TestReply chats_route(TestContextStore& store, std::string_view method, std::string_view id, std::string_view body) {
  auto parsed = method == "PUT" ? parse(body) : std::nullopt;
  if (!parsed) return empty("404 Not Found");
  store.chats[std::string(id)] = std::move(*parsed);
  return ok();
}

TestReply preferences_route(TestContextStore& store, std::string_view method, std::string_view body) {
  if (method == "GET") {
    if (!store.preferences) return empty("404 Not Found");
    return json_reply("200 OK", *store.preferences);
  }
  auto parsed = parse(body);
  if (!parsed) return empty("400 Bad Request");
  store.preferences = *parsed;
  return json_reply("200 OK", Json{{"preferences", std::move(*parsed)}});
}

TestReply context_route(TestContextService& service, std::string_view method, std::string_view path,
                        std::string_view authorization, std::string_view body) {
  TestContextStore& store = service.store;
  if (method == "POST" && path == "/mcp") return handle_mcp(store, service.user_id, authorization, body);
  if (method == "POST" && path == "/v1/context/sync") {
    apply_sync(store, body);
    return ok();
  }
  if (method == "POST" && path == "/v1/context/task") {
    auto parsed = parse(body);
    store.push_inbox(Json{{"text", parsed ? task_text(*parsed).value_or("") : ""}, {"tool", "zanvel_task"}}, service.user_id);
    return ok();
  }
  if (method == "POST" && path == "/v1/context/tokens") {
    auto parsed = parse(body);
    const std::string token = "zvt_test_" + std::to_string(store.next_number());
    store.tokens[token] = parsed ? token_write_flag(*parsed).value_or(false) : false;
    return json_reply("200 OK", Json{{"token", token}});
  }
  if (method == "POST" && path == "/v1/context/inbox/ack") {
    auto parsed = parse(body);
    if (parsed && parsed->is_object() && parsed->contains("ids")) store.ack_inbox(string_items((*parsed)["ids"]));
    return ok();
  }
  if (method == "GET" && path == "/v1/context/ids") return json_reply("200 OK", id_list(store));
  if (method == "GET" && path == "/v1/context/inbox") return json_reply("200 OK", Json{{"items", inbox_json(store)}});
  if (method == "GET" && path == "/v1/context/chats") return json_reply("200 OK", Json{{"chats", chat_list_json(store)}});
  if ((method == "GET" || method == "PUT") && path == "/v1/context/preferences") return preferences_route(store, method, body);
  if (path.starts_with(kFilesPrefix)) return files_route(store, method, path.substr(kFilesPrefix.size()), body);
  if (path.starts_with(kChatsPrefix)) return chats_route(store, method, path.substr(kChatsPrefix.size()), body);
  return empty("404 Not Found");
}

std::string recall(const TestContextStore& store, std::string_view user_id, const Json& arguments) {
  std::string query;
  if (arguments.is_object() && arguments.contains("query") && arguments["query"].is_string()) {
    query = files::to_lower(arguments["query"].get<std::string>());
  }
  std::vector<std::string> words;
  std::string word;
  for (std::size_t at = 0; at < query.size();) {
    const auto one = files::decode_char(query, at);
    if (files::is_unicode_whitespace(one.code_point)) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word.append(query, at, one.length);
    }
    at += one.length;
  }
  if (!word.empty()) words.push_back(word);
  std::string joined;
  bool first = true;
  for (const auto& [id, sealed] : store.records) {
    if (!store.vault_key) break;
    auto plaintext = cloud_context::open_record(*store.vault_key, sealed, cloud_context::associated_text(user_id, id));
    if (!plaintext || !util::is_valid_utf8(*plaintext)) continue;
    const std::string lowered = files::to_lower(*plaintext);
    if (!std::ranges::all_of(words, [&](const std::string& w) { return lowered.find(w) != std::string::npos; })) continue;
    if (!first) joined += '\n';
    joined += *plaintext;
    first = false;
  }
  return joined;
}

TestReply mcp_text(std::string text) {
  Json content = Json::array({Json{{"text", std::move(text)}, {"type", "text"}}});
  return json_reply("200 OK", Json{{"id", 1}, {"jsonrpc", "2.0"}, {"result", Json{{"content", std::move(content)}}}});
}

}  // namespace

TestReply route(TestContextService& service, std::string_view method, std::string_view target,
                std::string_view authorization, std::string_view body) {
  const auto question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
  if (method == "GET" && path == "/test/jwks") return {"200 OK", "application/json", service.key_set};
  if (method == "GET" && path == "/v1/attest") {
    const Json reply{{"imageDigest", kContextImageDigest},
                     {"publicKey", service.wrapping_public_pem},
                     {"token", mint_attestation_token(service, nonce_of(query))}};
    return json_reply("200 OK", reply);
  }
  std::lock_guard lock(service.mutex);
  if (method == "PUT" && path == "/v1/context/key") return load_key(service, body);
  if (method == "DELETE" && path == "/v1/context") {
    service.store = TestContextStore{};
    return ok();
  }
  if (!service.store.vault_key) return {"409 Conflict", "application/json", R"({"error":{"message":"key not loaded"}})"};
  return context_route(service, method, path, authorization, body);
}

std::string mint_attestation_token(const TestContextService& service, std::string_view nonce) {
  const double now = std::max(0.0, util::unix_now());
  const Json claims{
      {"aud", service.audience},
      {"dbgstat", "disabled-since-boot"},
      {"eat_nonce", {std::string(nonce), pin::hash_text(""), pin::hash_text(service.wrapping_public_der)}},
      {"exp", now + 300},
      {"iss", deployment::kAttestationIssuer},
      {"nbf", now - 5},
      {"submods", {{"container", {{"image_digest", kContextImageDigest}}}}},
      {"swname", "CONFIDENTIAL_SPACE"},
  };
  return signed_token(service.signing_key.get(), R"({"alg":"RS256","kid":"k1"})", json::write_compact(claims)).value_or("");
}

TestReply handle_mcp(TestContextStore& store, std::string_view user_id, std::string_view authorization,
                     std::string_view body) {
  const std::string token = authorization.starts_with("Bearer ") ? std::string(authorization.substr(7)) : "";
  auto permission = store.tokens.find(token);
  if (permission == store.tokens.end()) return empty("401 Unauthorized");
  auto parsed = parse(body);
  if (!parsed) return empty("400 Bad Request");
  const Json::json_pointer name_at("/params/name"), arguments_at("/params/arguments");
  const Json* name = parsed->contains(name_at) ? &(*parsed)[name_at] : nullptr;
  const std::string tool = name != nullptr && name->is_string() ? name->get<std::string>() : "";
  Json arguments = parsed->contains(arguments_at) ? (*parsed)[arguments_at] : Json::object();
  if (tool == "zanvel_recall") return mcp_text(recall(store, user_id, arguments));
  if (tool != "zanvel_remember") return empty("400 Bad Request");
  if (!permission->second) return empty("403 Forbidden");
  if (arguments.is_object()) arguments["tool"] = "zanvel_remember";
  store.push_inbox(arguments, user_id);
  return mcp_text("saved");
}

void apply_sync(TestContextStore& store, std::string_view body) {
  auto parsed = parse(body);
  if (!parsed || !parsed->is_object()) return;
  if (auto upserts = parsed->find("upserts"); upserts != parsed->end() && upserts->is_array()) {
    for (const auto& entry : *upserts) {
      if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() || !entry.contains("data") ||
          !entry["data"].is_string()) {
        continue;
      }
      store.records[entry["id"].get<std::string>()] = entry["data"].get<std::string>();
    }
  }
  if (auto deletes = parsed->find("deletes"); deletes != parsed->end()) {
    for (const std::string& id : string_items(*deletes)) {
      store.records.erase(id);
      if (id.starts_with("chat:")) store.chats.erase(id.substr(5));
    }
  }
}

std::optional<std::string> task_text(const Json& value) {
  if (!value.is_object() || !value.contains("text") || !value["text"].is_string()) return std::nullopt;
  return value["text"].get<std::string>();
}

std::optional<bool> token_write_flag(const Json& value) {
  if (!value.is_object() || !value.contains("write") || !value["write"].is_boolean()) return std::nullopt;
  return value["write"].get<bool>();
}

std::vector<std::string> string_items(const Json& value) {
  std::vector<std::string> items;
  if (!value.is_array()) return items;
  for (const auto& entry : value) {
    if (entry.is_string()) items.push_back(entry.get<std::string>());
  }
  return items;
}

}  // namespace zanvel::cloud::testing::selftest_routes
