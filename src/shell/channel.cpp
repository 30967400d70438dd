/*
 * Turns a channel text argument into a Channel tied to one window and document, and passes its
 * messages to the page through the shell. The shell is held weakly, so once it is gone messages
 * and the end notice are silently dropped.
 */
#include "shell/channel.h"

#include "shell/args.h"
#include "shell/shell.h"

namespace rh::shell {

std::optional<std::uint32_t> parse_channel_id(std::string_view text) {
  if (text.substr(0, kChannelPrefix.size()) != kChannelPrefix) return std::nullopt;
  std::string_view digits = text.substr(kChannelPrefix.size());
  // One plus sign is accepted: "+7" reads as 7, while "+" alone leaves no digits and is refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps a long text from overflowing the 64-bit value: 4294967295
    // passes, 4294967296 does not.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Channel::~Channel() {
  if (auto shell = shell_.lock())
    shell->call_page(window_, "channelEnd", Json{{"id", id_}, {"count", sent_.load()}}, document_);
}

void Channel::send(const Json& message) {
  if (auto shell = shell_.lock()) {
    // Counts only messages given to the shell, so the end notice's count matches them.
    sent_.fetch_add(1);
    shell->call_page(window_, "channelMessage", Json{{"id", id_}, {"message", message}}, document_);
  }
}

Result<std::shared_ptr<Channel>> arg_channel(Shell& shell, const Json& args,
                                             std::string_view command, std::string_view key,
                                             const std::string& window, std::uint64_t document) {
  auto text = arg_text(args, command, key);
  if (!text) return err(text.error());
  auto id = parse_channel_id(*text);
  if (!id) {
    std::string out = "invalid channel value `" + *text + "`, expected a string in the `";
    out.append(kChannelPrefix).append("ID` format");
    return err(std::move(out));
  }
  return std::make_shared<Channel>(shell.weak_from_this(), window, document, *id);
}

}  // namespace rh::shell
