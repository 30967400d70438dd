// The page-cleaner script downloaded from the backend at start-up, and the set-once cell
// that keeps it for the rest of the process. A downloaded script is kept only when its
// signature verifies against the public key built into the app; every other outcome leaves
// the cell empty (the built-in copy serves) and is logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_client.h"
#include "common/json.h"
#include "common/result.h"

namespace rh::backend {

// A text that is empty until it is set, once; readers see nothing or the whole text.
class SetOnceText {
 public:
  SetOnceText() = default;
  ~SetOnceText() { delete value_.load(); }
  SetOnceText(const SetOnceText&) = delete;
  SetOnceText& operator=(const SetOnceText&) = delete;

  // True when the cell was empty and now holds `text`; false leaves the earlier text.
  bool offer(std::string text);
  // Null while empty. The text lives as long as the cell.
  const std::string* get() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<const std::string*> value_{nullptr};
};

// The process's downloaded script (`zen_script_cache`).
SetOnceText& zen_script_cache();

// The answer of "get-zen-script/all".
struct ZenScriptResponse {
  std::string network;
  std::optional<std::string> script_version;
  std::optional<std::string> script_content;
  std::optional<std::string> min_app_version;
  std::optional<std::string> activated_at;
  std::optional<std::string> message;
  // Base64 of the Ed25519 signature of kZenScriptSignedPrefix followed by the script.
  std::optional<std::string> script_signature;
};

// What the backend signs: this text, then the script's bytes. The prefix keeps a signature
// made for anything else from passing for a page script.
inline constexpr std::string_view kZenScriptSignedPrefix = "ravlohub-page-script-v1\n";

// An object with a text "network" and the other keys text or null (or absent), or the
// values as an array in that order; other keys are ignored. The error is the reader's text.
Result<ZenScriptResponse> decode_zen_script_response(const Json& value);

// Whether `script` comes with a valid signature by `public_key` (32 bytes); the error says
// why not (no key built in, no signature, malformed, does not verify).
Status check_zen_script_signature(std::string_view script,
                                  const std::optional<std::string>& signature,
                                  const std::vector<std::uint8_t>& public_key);

// The public key this build trusts (empty when it was built without one).
std::vector<std::uint8_t> built_in_zen_script_public_key();

// One log line, to standard error when `error`, else to standard output.
using LogLine = std::function<void(bool error, const std::string& line)>;

struct ZenFetch {
  BackendSettings backend;
  std::vector<std::uint8_t> public_key;
};

// The fetch with its settings, cell and log given (tests); nothing is retried.
void fetch_zen_script_with(const ZenFetch& fetch, SetOnceText& cell, const LogLine& log);

// Body of the start-up thread: the built-in backend and key, the process's cell, the
// process's output streams.
void fetch_zen_script();

}  // namespace rh::backend
