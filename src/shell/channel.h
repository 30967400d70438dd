// A one-way callback channel from native code to one document, passed as a command argument
// in the text form "__CHANNEL__:<number>". Messages reach the page's callback in order;
// releasing the last reference sends the page an end notice with the message count.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace rh::shell {

class Shell;

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The callback number of a channel text, or nothing when the text is not of the form.
std::optional<std::uint32_t> parse_channel_id(std::string_view text);

class Channel {
 public:
  Channel(std::weak_ptr<Shell> shell, std::string window, std::uint64_t document, std::uint32_t id)
      : shell_(std::move(shell)), window_(std::move(window)), document_(document), id_(id) {}
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void send(const Json& message);
  std::uint32_t id() const { return id_; }

 private:
  std::weak_ptr<Shell> shell_;
  std::string window_;
  std::uint64_t document_;  // the calling document: its callback numbers mean nothing to another
  std::uint32_t id_;
  std::atomic<std::uint64_t> sent_{0};
};

// Reads a channel argument: a text of the channel form, bound to the calling document of
// the calling window. Errors: the shell's argument error for a non-text value, the
// invalid-channel text for a malformed one.
Result<std::shared_ptr<Channel>> arg_channel(Shell& shell, const Json& args,
                                             std::string_view command, std::string_view key,
                                             const std::string& window, std::uint64_t document);

}  // namespace rh::shell
