// Reading a page's bridge message and writing its reply. The layout the page's bridge writes
// is read without parsing the envelope; every text, of that layout or not, must give the
// same parts as parsing the whole message does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "shell/call.h"

namespace rh::shell {
namespace {

// Both ways of reading get the same nesting limit, so a difference between them cannot come from
// unequal limits.
constexpr std::size_t kDepth = 128;

// When read is false the other fields stay empty. A key or cmd that is absent and one that is not
// a string look alike, both empty, but args holding JSON null differs from absent args.
struct Parts {
  bool read = false;
  std::optional<std::string> key;
  std::optional<std::string> cmd;
  std::optional<Json> args;

  // Takes in the read flag too, so an unreadable text does not equal "{}", which is readable but
  // has no parts.
  bool operator==(const Parts&) const = default;
};

// An absent part shows as "-", so absent args print "args=-" and null args print "args=null".
std::string show(const Parts& p) {
  if (!p.read) return "unreadable";
  return "key=" + (p.key ? *p.key : "-") + " cmd=" + (p.cmd ? *p.cmd : "-") +
         " args=" + (p.args ? to_json_text(*p.args) : "-");
}

// What the whole message says, parsed as one JSON text.
Parts parsed_whole(std::string_view text) {
  Parts out;
  std::optional<Json> msg = parse_json(text, kDepth);
  // Text that does not parse and text that parses to something other than an object, such as "[]",
  // both end as unreadable.
  if (!msg || !msg->is_object()) return out;
  out.read = true;
  // A value of the wrong type drops only this part. With "key":12345 the message still counts as
  // read, and its cmd and args are kept.
  if (auto key = msg->find("key"); key != msg->end() && key->is_string())
    out.key = key->get<std::string>();
  if (auto cmd = msg->find("cmd"); cmd != msg->end() && cmd->is_string())
    out.cmd = cmd->get<std::string>();
  if (auto args = msg->find("args"); args != msg->end()) out.args = *args;
  return out;
}

// Gathers the parts from BridgeMessage in the same form as parsed_whole, asking for them only
// after read has succeeded. Key and cmd become owned strings because the result outlives the local
// message.
Parts read_message(std::string_view text) {
  Parts out;
  BridgeMessage msg;
  if (!msg.read(text, kDepth)) return out;
  out.read = true;
  if (auto key = msg.key()) out.key = std::string(*key);
  if (auto cmd = msg.cmd()) out.cmd = std::string(*cmd);
  out.args = msg.args();
  return out;
}

// Uses EXPECT, so one differing message does not stop the rest of a list. The text is printed
// because most callers generate it in loops.
void expect_same_parts(std::string_view text) {
  Parts whole = parsed_whole(text);
  Parts read = read_message(text);
  EXPECT_EQ(read, whole) << "message: " << text << "\n  read:  " << show(read)
                         << "\n  whole: " << show(whole);
}

// As the page's bridge writes it.
std::string bridge_layout(std::string_view key, std::string_view cmd, std::string_view args) {
  // Nothing is escaped here: key and cmd go in as raw string contents and args as raw JSON text,
  // which lets the tests build broken messages on purpose. For example, "k", "c" and "null" give
  // {"key":"k","cmd":"c","args":null}.
  std::string out = R"({"key":")";
  out.append(key).append(R"(","cmd":")").append(cmd).append(R"(","args":)");
  out.append(args).append("}");
  return out;
}

const std::string kKey(64, 'a');

TEST(BridgeMessage, TheBridgesOwnLayoutGivesItsParts) {
  // The arguments have a "key" member of their own, which must not be taken for the key of the
  // envelope.
  Parts p = read_message(bridge_layout(kKey, "rh_kv_get", R"({"key":"bench"})"));
  ASSERT_TRUE(p.read);
  EXPECT_EQ(p.key, kKey);
  EXPECT_EQ(p.cmd, "rh_kv_get");
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // separate macro arguments.
  EXPECT_EQ(p.args, (Json{{"key", "bench"}}));

  p = read_message(bridge_layout(kKey, "plugin:event|listen", "null"));
  ASSERT_TRUE(p.read);
  EXPECT_EQ(p.cmd, "plugin:event|listen");
  // Args must be present and null; an empty optional would not equal Json().
  EXPECT_EQ(p.args, Json());
}

TEST(BridgeMessage, EveryMessageGivesWhatTheWholeTextSays) {
  // No expected parts are listed, since parsed_whole supplies them; a new message needs only its
  // text. Arguments such as {},"key":"other" close early and yet leave a valid object with a
  // repeated key, so the reader must agree with the full parse on which value counts. The texts
  // with a NUL byte give their length explicitly, because a string built from the bare literal
  // would stop at that byte.
  const std::vector<std::string> messages = {
      // The bridge's layout with all kinds of arguments.
      bridge_layout(kKey, "rh_kv_get", R"({"key":"bench"})"),
      bridge_layout(kKey, "rh_kv_set", R"({"key":"a","value":"x\"y\\z\u0000\n"})"),
      bridge_layout(kKey, "c", "[1,2.5,-3e10,true,false,null,\"\"]"),
      bridge_layout(kKey, "c", "\"text\""),
      bridge_layout(kKey, "c", "12345678901234567890"),
      bridge_layout(kKey, "c", "{}"),
      bridge_layout(kKey, "c", " {\"a\" : [ ] } "),
      bridge_layout(kKey, "c", "{\"a\":1,\"a\":2}"),
      bridge_layout(kKey, "c", "{\"é\":\"ü\xe2\x82\xac\"}"),
      bridge_layout("", "", "{}"),
      bridge_layout(kKey, "c d|e:f", "{}"),
      // Texts with escapes or characters beyond plain ASCII in the key or the command.
      bridge_layout("a\\u0062c", "rh_kv_get", "{}"),
      bridge_layout(kKey, "rh_kv\\u005fget", "{}"),
      bridge_layout(kKey, "a\\\"b", "{}"),
      bridge_layout(kKey, "a\\\\", "{}"),
      bridge_layout(kKey, "\xc3\xa9", "{}"),
      bridge_layout(kKey, "\xff", "{}"),
      bridge_layout(kKey, "a\tb", "{}"),
      bridge_layout(kKey, "a\x7f", "{}"),
      // Not one JSON value between "args": and the closing brace.
      bridge_layout(kKey, "c", ""),
      bridge_layout(kKey, "c", "{},\"key\":\"other\""),
      bridge_layout(kKey, "c", "{},\"args\":1"),
      bridge_layout(kKey, "c", "1 2"),
      bridge_layout(kKey, "c", "{"),
      bridge_layout(kKey, "c", "}"),
      bridge_layout(kKey, "c", "{}}"),
      bridge_layout(kKey, "c", "[1,]"),
      bridge_layout(kKey, "c", "\"\xff\""),
      bridge_layout(kKey, "c", "tru"),
      bridge_layout(kKey, "c", "NaN"),
      bridge_layout(kKey, "c", "01"),
      bridge_layout(kKey, "c", "{} /* */"),
      // Other layouts and other texts.
      bridge_layout(kKey, "c", "{}") + " ",
      bridge_layout(kKey, "c", "{}") + "}",
      bridge_layout(kKey, "c", "{}") + "x",
      " " + bridge_layout(kKey, "c", "{}"),
      R"({"key":")" + kKey + R"(","cmd":"c"})",
      R"({"key":")" + kKey + R"(","cmd":"c","args":{},"key":"x"})",
      R"({"key":")" + kKey + R"(","cmd":"c","args":{},"cmd":"d"})",
      R"({"key":")" + kKey + R"(","args":{},"cmd":"c"})",
      R"({"args":{"key":"bench"},"cmd":"rh_kv_get","key":")" + kKey + R"("})",
      R"({"cmd":"c","args":{}})",
      R"({"key":12345,"cmd":"c","args":{}})",
      R"({"key":")" + kKey + R"(","cmd":7,"args":{}})",
      R"({"key":")" + kKey + R"(","cmd":null,"args":{}})",
      R"({ "key":")" + kKey + R"(", "cmd":"c", "args":{} })",
      R"({"key":")" + kKey + R"(","cmd":"c","args":{}})",
      R"({"key":")" + kKey + R"(","cmd":"c","args":)",
      R"({"key":")" + kKey,
      // The JSON reader ends its input at a NUL byte.
      bridge_layout(kKey, "c", std::string("{}\0", 3)),
      bridge_layout(kKey, "c", std::string("{}\0}", 4)),
      "[]",
      "\"text\"",
      "null",
      "",
      "{}",
      "{",
  };
  for (const std::string& m : messages) expect_same_parts(m);
}

// Tries each single-place edit of three short messages: one byte removed, a piece inserted, or one
// byte replaced by a piece. With 15 pieces that is 31 messages per byte and 15 more at the end, so
// the 33-byte "null" base alone gives 1038. Long bases would multiply this, hence the key cut to 8
// letters.
TEST(BridgeMessage, AnyEditOfTheBridgesLayoutGivesWhatTheWholeTextSays) {
  const std::vector<std::string> bases = {
      bridge_layout(kKey.substr(0, 8), "rh_kv_get", R"({"key":"b\"x"})"),
      bridge_layout("k", "plugin:event|emit", R"({"event":"e","payload":[1,{"a":null}]})"),
      bridge_layout("k", "c", "null"),
  };
  // Mixes JSON punctuation, a control byte, half of a two-byte UTF-8 character, the whole
  // character, an escape and a complete value.
  const std::string pieces[] = {"\"", "\\", "}",    "{",    ",",        ":",       " ",   "x",
                                "1",  "]",  "\x01", "\xc3", "\xc3\xa9", "\\u0041", "null"};
  for (const std::string& base : bases) {
    // The position runs one past the last byte so that pieces are also appended. Removing and
    // replacing are skipped there, as no byte is left to act on.
    for (std::size_t at = 0; at <= base.size(); ++at) {
      if (at < base.size()) {
        std::string removed = base;
        removed.erase(at, 1);
        expect_same_parts(removed);
      }
      for (const std::string& piece : pieces) {
        std::string inserted = base;
        inserted.insert(at, piece);
        expect_same_parts(inserted);
        if (at < base.size()) {
          std::string replaced = base;
          replaced.replace(at, 1, piece);
          expect_same_parts(replaced);
        }
      }
    }
  }
}

TEST(BridgeMessage, ArgumentsNestOneLevelLessThanTheMessage) {
  // For example, 3 levels give "[[[]]]".
  auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // The envelope object uses one level itself. With a limit of 128, arguments of 126 and 127
  // levels fit, while 128 and 129 make the message too deep.
  for (std::size_t levels : {kDepth - 2, kDepth - 1, kDepth, kDepth + 1}) {
    SCOPED_TRACE(levels);
    const std::string text = bridge_layout(kKey, "c", nested(levels));
    expect_same_parts(text);
    // Pins the limit itself; the comparison above would also hold if both ways refused every one
    // of these texts.
    EXPECT_EQ(read_message(text).read, levels <= kDepth - 1);
  }
}

TEST(BridgeReply, TheSameTextAsTheReplyObject) {
  // Covers the ends of the integer range, floats, escapes and broken UTF-8, the last in a member
  // name as well as in values. The smallest integer is written as a subtraction because its digits
  // without the sign do not fit a long long.
  const std::vector<Json> values = {
      Json(),
      Json(true),
      Json(0),
      Json(-12),
      Json(18446744073709551615ull),
      Json(-9223372036854775807ll - 1),
      Json(1.5),
      Json(1e300),
      Json(""),
      Json(std::string(64, 'x')),
      Json("quote \" backslash \\ control \x01 newline \n"),
      Json("ünïcode \xe2\x82\xac"),
      Json("broken \xff\xfe text \xc3"),
      Json::array(),
      Json::object(),
      Json{{"b", 1}, {"a", {1, "two", nullptr}}, {"bad\xff", "v\xc3"}},
  };
  for (const Json& v : values) {
    SCOPED_TRACE(to_json_text(v));
    // Compares the texts byte for byte, so escaping, number format and the handling of broken
    // UTF-8 must all match the general writer.
    EXPECT_EQ(bridge_reply_text(Result<Json>(v)), to_json_text(Json{{"ok", v}}));
  }
  // An empty error text must still produce an "err" reply.
  for (const std::string e : {"", "Command x not found", "broken \xff text", "a\"b\\c\n"}) {
    EXPECT_EQ(bridge_reply_text(Result<Json>(err(e))), to_json_text(Json{{"err", e}}));
  }
}

}  // namespace
}  // namespace rh::shell
