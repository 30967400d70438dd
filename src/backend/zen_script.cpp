/*
 * Downloads a script, checks it and publishes it in a set-once cell. The fetch keeps a fixed
 * order: call the backend, decode the JSON, stop on an absent or empty script, verify the
 * signature, and only then offer the text to the cell. An exit before the offer logs a line and
 * leaves the cell as it was. The cell is what other threads see of this work, and they read it
 * through an atomic pointer without a lock.
 */
#include "backend/zen_script.h"

#include <cstdio>

#include "backend/build_settings.h"
#include "backend/signature.h"

namespace rh::backend {

// The string is finished on the heap before a compare-and-swap from null publishes it, so of
// several threads offering at once one wins and the others delete their own copy. The release half
// of the ordering pairs with the acquire load in get(), which makes the whole text visible to
// readers. The pointer is never replaced afterwards; replacing it would leave readers with a
// dangling one.
bool SetOnceText::offer(std::string text) {
  auto* fresh = new std::string(std::move(text));
  const std::string* expected = nullptr;
  if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

// The static is initialised once even when threads make the first call together.
SetOnceText& zen_script_cache() {
  static SetOnceText cell;
  return cell;
}

namespace {

// A text or null (absent counts as null); anything else is a type error naming the key.
Status read_optional_text(const Json& value, std::string_view key,
                          std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  // The number 5 under "message" reads: invalid type: integer `5`, expected a string or null for
  // `message`.
  if (!value.is_string())
    return err("invalid type: " + describe_json_value(value) + ", expected a string or null for `" +
               std::string(key) + "`");
  out = value.get<std::string>();
  return {};
}

}  // namespace

Result<ZenScriptResponse> decode_zen_script_response(const Json& value) {
  using Field = std::optional<std::string> ZenScriptResponse::*;
  struct Optional {
    std::string_view key;
    Field field;
  };
  // The order matters: in the array form element i belongs to entry i - 1, so element 2 is
  // script_content. The signature stands last because it is the element a six-value array leaves
  // out.
  static const Optional kOptional[] = {
      {"script_version", &ZenScriptResponse::script_version},
      {"script_content", &ZenScriptResponse::script_content},
      {"min_app_version", &ZenScriptResponse::min_app_version},
      {"activated_at", &ZenScriptResponse::activated_at},
      {"message", &ZenScriptResponse::message},
      {"script_signature", &ZenScriptResponse::script_signature},
  };
  ZenScriptResponse out;
  if (value.is_array()) {
    // Six values in order, a seventh for the signature.
    if (value.size() != 6 && value.size() != 7)
      return err("invalid length " + std::to_string(value.size()) +
                 ", expected a sequence of 6 or 7 values");
    if (!value[0].is_string())
      return err("invalid type: " + describe_json_value(value[0]) +
                 ", expected a string for `network`");
    out.network = value[0].get<std::string>();
    for (std::size_t i = 1; i < value.size(); ++i)
      if (Status s =
              read_optional_text(value[i], kOptional[i - 1].key, out.*kOptional[i - 1].field);
          !s)
        return err(s.error());
    return out;
  }
  if (!value.is_object())
    return err("invalid type: " + describe_json_value(value) + ", expected an object");
  // Only this key is required, and a missing one gets a different error from one of the wrong
  // type.
  auto network = value.find("network");
  if (network == value.end()) return err(std::string("missing field `network`"));
  if (!network->is_string())
    return err("invalid type: " + describe_json_value(*network) +
               ", expected a string for `network`");
  out.network = network->get<std::string>();
  for (const Optional& o : kOptional) {
    auto it = value.find(o.key);
    if (it == value.end()) continue;
    if (Status s = read_optional_text(*it, o.key, out.*o.field); !s) return err(s.error());
  }
  return out;
}

Status check_zen_script_signature(std::string_view script,
                                  const std::optional<std::string>& signature,
                                  const std::vector<std::uint8_t>& public_key) {
  // Tested before the signature, so a build without a key refuses every script, signed or not.
  if (public_key.size() != 32)
    return err(std::string("no public key is built in to check the script's signature"));
  if (!signature || signature->empty()) return err(std::string("the script has no signature"));
  auto bytes = decode_base64(*signature);
  // 64 bytes are 88 base64 characters, the last two of them "=".
  if (!bytes || bytes->size() != 64) return err(std::string("the script's signature is malformed"));
  // The signature covers these exact bytes; changing the prefix or the script's line endings makes
  // verification fail.
  std::string message(kZenScriptSignedPrefix);
  message.append(script);
  if (!ed25519_verify(public_key, message, *bytes))
    return err(std::string("the script's signature does not verify"));
  return {};
}

std::vector<std::uint8_t> built_in_zen_script_public_key() {
  auto key = decode_base64(kZenScriptPublicKey);
  // An absent, undecodable or wrongly sized key becomes an empty vector, which
  // check_zen_script_signature reports as no key built in.
  if (!key || key->size() != 32) return {};
  return std::move(*key);
}

void fetch_zen_script_with(const ZenFetch& fetch, SetOnceText& cell, const LogLine& log) {
  log(false, "[RH] 📜 Fetching zen script from backend...");
  // Returns void, so "return failed(...)" logs and leaves the fetch in one statement.
  auto failed = [&log](const std::string& e) {
    log(true, "[RH] ⚠ Zen script fetch failed: " + e + " — using bundled fallback");
  };
  auto value = call_backend_function(fetch.backend, "get-zen-script/all");
  if (!value) return failed(value.error());
  auto response = decode_zen_script_response(*value);
  if (!response) return failed("Zen script deserialize error: " + response.error());
  const std::optional<std::string>& script = response->script_content;
  if (!script || script->empty()) {
    log(false, "[RH] ℹ Server returned no active script — using bundled fallback (" +
                   response->message.value_or("no message") + ")");
    return;
  }
  // Downloaded code runs in the main window's pages: only a script signed with the key
  // built into the app gets there.
  if (Status s = check_zen_script_signature(*script, response->script_signature, fetch.public_key);
      !s)
    return failed(s.error());
  const std::size_t size = script->size();
  // False means an earlier fetch filled the cell; its text stays and this one is dropped, whatever
  // its version.
  if (!cell.offer(*script)) {
    log(true, "[RH] ⚠ Zen script cache already populated (race?)");
    return;
  }
  log(false,
      "[RH] ✅ Zen script loaded from server: version=" + response->script_version.value_or("?") +
          ", size=" + std::to_string(size) + " bytes");
}

void fetch_zen_script() {
  ZenFetch fetch{built_in_backend_settings(), built_in_zen_script_public_key()};
  fetch_zen_script_with(fetch, zen_script_cache(), [](bool error, const std::string& line) {
    std::FILE* stream = error ? stderr : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    // Standard output is usually block-buffered when it is not a terminal; flushing shows the line
    // at once.
    std::fflush(stream);
  });
}

}  // namespace rh::backend
