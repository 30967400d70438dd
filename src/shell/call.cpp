#include "shell/call.h"

namespace rh::shell {

Responder::~Responder() {
  if (!done_.load()) settle(Result<Json>(err("command ended without an answer")));
}

void Responder::settle(Result<Json> result) {
  bool expected = false;
  if (!done_.compare_exchange_strong(expected, true)) return;
  if (deliver_) deliver_(std::move(result));
}

namespace {

// A JSON text member whose characters all stand for themselves: printable ASCII without
// quote or backslash. `at` is just past the opening quote; it ends past the closing one.
bool plain_text(std::string_view text, std::size_t& at, std::string_view& out) {
  const std::size_t start = at;
  for (; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      out = text.substr(start, at - start);
      ++at;
      return true;
    }
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  }
  return false;
}

bool skip(std::string_view text, std::size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

}  // namespace

bool BridgeMessage::read_plain(std::string_view text, std::size_t max_depth) {
  std::size_t at = 0;
  std::string_view key, cmd;
  // The JSON reader takes a NUL byte for the end of its input: a NUL after the arguments
  // would end them early here, while the whole message would be cut short. Such a text is
  // left to the whole reading.
  if (max_depth < 1 || text.find('\0') != std::string_view::npos ||
      !skip(text, at, R"({"key":")") || !plain_text(text, at, key) ||
      !skip(text, at, R"(,"cmd":")") || !plain_text(text, at, cmd) ||
      !skip(text, at, R"(,"args":)") || text.size() <= at || text.back() != '}')
    return false;
  // Whatever lies between is the arguments, or the text is not of this layout after all:
  // it must be one JSON value, nested one level less deep than the envelope allows.
  std::optional<Json> args = parse_json(text.substr(at, text.size() - 1 - at), max_depth - 1);
  if (!args) return false;
  key_ = key;
  cmd_ = cmd;
  args_ = std::move(args);
  return true;
}

bool BridgeMessage::read(std::string_view text, std::size_t max_depth) {
  if (read_plain(text, max_depth)) return true;
  std::optional<Json> whole = parse_json(text, max_depth);
  if (!whole || !whole->is_object()) return false;
  whole_ = std::move(*whole);
  if (auto key = whole_.find("key"); key != whole_.end() && key->is_string())
    key_ = key->get_ref<const std::string&>();
  if (auto cmd = whole_.find("cmd"); cmd != whole_.end() && cmd->is_string())
    cmd_ = cmd->get_ref<const std::string&>();
  if (auto args = whole_.find("args"); args != whole_.end()) args_ = std::move(*args);
  return true;
}

std::string bridge_reply_text(const Result<Json>& answer) {
  // Written around the value's own text rather than built as an object first, which would
  // take the value apart and put it together again.
  const std::string value =
      answer.ok() ? to_json_text(answer.value()) : to_json_text(Json(answer.error()));
  std::string out;
  out.reserve(value.size() + 8);
  out.append(answer.ok() ? R"({"ok":)" : R"({"err":)").append(value).push_back('}');
  return out;
}

}  // namespace rh::shell
