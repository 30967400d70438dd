// One command call from a page: its name, its named arguments, where it came from and the
// means to answer it exactly once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace rh::shell {

// Settles one page call. Thread-safe; the first answer wins, later ones are ignored. A
// call dropped without an answer is rejected so that the page's promise always settles.
class Responder {
 public:
  using Deliver = std::function<void(Result<Json>)>;
  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(Json value) { settle(Result<Json>(std::move(value))); }
  void reject(std::string error) { settle(Result<Json>(err(std::move(error)))); }
  void answer(Result<Json> result) { settle(std::move(result)); }
  bool answered() const { return done_.load(); }

 private:
  void settle(Result<Json> result);
  Deliver deliver_;
  std::atomic<bool> done_{false};
};

struct CommandCall {
  std::string name;            // for a plugin, the name after "plugin:<group>|"
  Json args;                   // the argument object as the page sent it (any JSON value)
  std::string window;          // label of the calling window
  std::string url;             // address of the calling document, as it committed
  std::uint64_t document = 0;  // id of the calling document (deliveries back name it)
  std::shared_ptr<Responder> responder;

  void resolve(Json value) const { responder->resolve(std::move(value)); }
  void reject(std::string error) const { responder->reject(std::move(error)); }
  void answer(Result<Json> result) const { responder->answer(std::move(result)); }
};

// A message of a page's bridge, {"key": text, "cmd": text, "args": value}, read for the
// shell. The layout the bridge itself writes ({"key":"…","cmd":"…","args":…} with both texts
// free of escapes) is read without building the envelope; any other text is parsed whole.
// Both give the same parts. The key and command view into the message text or into this
// object, so it is neither copied nor moved: use it while the message text lives.
class BridgeMessage {
 public:
  BridgeMessage() = default;
  BridgeMessage(const BridgeMessage&) = delete;
  BridgeMessage& operator=(const BridgeMessage&) = delete;

  // False when the text is not a JSON object, or nests deeper than `max_depth` (the
  // envelope counts as one level).
  bool read(std::string_view text, std::size_t max_depth);

  // Nothing when the member is absent or not text.
  std::optional<std::string_view> key() const { return key_; }
  std::optional<std::string_view> cmd() const { return cmd_; }
  // Nothing when the message has no "args".
  std::optional<Json>& args() { return args_; }

 private:
  bool read_plain(std::string_view text, std::size_t max_depth);

  std::optional<std::string_view> key_;
  std::optional<std::string_view> cmd_;
  std::optional<Json> args_;
  Json whole_;  // the parsed message, when it was not of the bridge's own layout
};

// The reply text of a call's answer: {"ok": value} or {"err": text}.
std::string bridge_reply_text(const Result<Json>& answer);

}  // namespace rh::shell
