/*
 * Writes, parses and describes JSON values on top of nlohmann's library. Parsing feeds a SAX
 * handler that builds the value while counting open arrays and objects, so a document that is too
 * deep stops at the bracket that passes the limit. Descriptions shorten strings with quoted_input
 * and send them through the same writer for escaping.
 */
#include "common/json.h"

#include <cstdint>

#include "common/utf8.h"

namespace rh {

std::string to_json_text(const Json& value) {
  // An indent of -1 keeps the text on one line, and false leaves non-ASCII characters unescaped.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Rejects documents nested deeper than a limit before nlohmann builds (and later
// destroys) them recursively.
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  // The false turns off throwing in the base parser.
  DepthLimitedSax(Json& root, std::size_t max_depth)
      : json_sax_dom_parser(root, false), max_depth_(max_depth) {}

  // These methods hide the base's rather than override them; that works because sax_parse is a
  // template on the handler's own type. Returning false stops the parse.
  bool start_object(std::size_t n) { return enter() && json_sax_dom_parser::start_object(n); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t n) { return enter() && json_sax_dom_parser::start_array(n); }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // With a limit of 2, the third bracket of "[[[" makes the depth 3 and fails; plain values do not
  // count.
  bool enter() { return ++depth_ <= max_depth_; }
  std::size_t depth_ = 0;
  std::size_t max_depth_;
};

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::size_t max_depth) {
  Json root;
  DepthLimitedSax sax(root, max_depth);
  bool ok = false;
  try {
    // The final true is strict mode: text left after the value, as in "1 2", is an error.
    ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                         true);
  } catch (...) {
    ok = false;
  }
  if (!ok || sax.is_errored()) return std::nullopt;
  return root;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case so that numbers above the int64 maximum print correctly.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + to_json_text(value) + "`";
    case Json::value_t::string:
      return "string " + to_json_text(Json(quoted_input(value.get<std::string>())));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace rh
