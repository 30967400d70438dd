/*
 * Calls a named backend function over HTTP and reads the reply as JSON under stricter rules than a
 * plain parse. call_backend_function makes a client from the settings, sends a GET, turns away a
 * status outside 200 to 299 and hands the body to read_json_strictly. That function goes over the
 * text twice: StrictReader checks nesting and repeated keys first, and only then is a value built.
 */
#include "backend/backend_client.h"

#include <set>
#include <vector>

#include "backend/build_settings.h"

namespace rh::backend {
namespace {

constexpr std::size_t kMaxDepth = 64;

// Walks the text without building anything, so that hostile nesting or a repeated key is
// caught before a value is made of it.
class StrictReader : public nlohmann::json::json_sax_t {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    scopes_.push_back({true, {}});
    return deep_enough();
  }
  // Names are remembered per open object, so {"a":{"a":1}} passes while {"a":1,"a":2} stops at the
  // second "a". Returning false ends the walk.
  bool key(string_t& name) override {
    if (scopes_.back().keys.insert(name).second) return true;
    error_ = "duplicate key \"" + name + "\"";
    return false;
  }
  bool end_object() override {
    scopes_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    scopes_.push_back({false, {}});
    return deep_enough();
  }
  bool end_array() override {
    scopes_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
    error_ = e.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  struct Scope {
    bool object;
    std::set<std::string> keys;
  };
  // Runs after the new scope is pushed, and objects and arrays count alike: 64 open levels pass,
  // and the 65th opening bracket stops the walk.
  bool deep_enough() {
    if (scopes_.size() <= kMaxDepth) return true;
    error_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  std::vector<Scope> scopes_;
  std::string error_;
};

}  // namespace

// Trailing slashes are cut because call_backend_function appends a path that begins with one;
// otherwise the address would hold a double slash.
BackendSettings built_in_backend_settings() {
  BackendSettings s;
  s.base_url = kBackendUrl;
  while (!s.base_url.empty() && s.base_url.back() == '/') s.base_url.pop_back();
  s.publishable_key = kBackendKey;
  return s;
}

// Only the timeout comes from the settings; the other client options keep their defaults.
Result<scrape::HttpClient> make_backend_client(const BackendSettings& settings) {
  scrape::HttpClientOptions options;
  options.timeout_ms = settings.timeout_ms;
  return scrape::make_client(std::move(options));
}

Result<Json> read_json_strictly(std::string_view text) {
  StrictReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &reader);
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
  if (!ok) return err(reader.error().empty() ? std::string("not JSON") : reader.error());
  std::optional<Json> value = parse_json(text, kMaxDepth + 1);
  if (!value) return err(std::string("not JSON"));
  return std::move(*value);
}

// The name goes into the path as it stands, so it must need no escaping. Error texts begin
// differently for a failed request, a refused status and an unreadable body. A 204 reply with an
// empty body passes the status check and then fails as a JSON parse error.
Result<Json> call_backend_function(const BackendSettings& settings, std::string_view name) {
  auto client = make_backend_client(settings);
  if (!client) return err(std::string("HTTP client init failed"));
  const std::string url = settings.base_url + "/functions/v1/" + std::string(name);
  const scrape::Headers headers = {{"Authorization", "Bearer " + settings.publishable_key},
                                   {"apikey", settings.publishable_key}};
  auto response = client->get(url, headers);
  if (!response) return err("HTTP error: " + response.error());
  if (response->status < 200 || response->status > 299)
    return err("HTTP " + scrape::status_with_reason(response->status) + ": " + response->body);
  auto value = read_json_strictly(response->body);
  if (!value) return err("JSON parse error: " + value.error());
  return std::move(value.value());
}

}  // namespace rh::backend
