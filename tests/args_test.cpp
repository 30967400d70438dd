// Reading named command arguments: the accepted values of each reader and its exact error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/json.h"
#include "shell/args.h"

namespace rh::shell {
namespace {

// These names appear again, spelled out, inside kMissing and mistyped, so changing either constant
// means changing those texts too.
constexpr std::string_view kCmd = "rh_some_command";
constexpr std::string_view kKey = "field";

enum class Reader { Text, Bool, I64, AnyJson, OptionalText, OptionalBool };

// Brings the differently typed results of the readers to Result<Json>, so one table and one test
// body can serve them all. An error passes through unchanged, which is what lets the tests compare
// its exact text.
template <typename T>
Result<Json> as_json(Result<T> r) {
  if (!r) return err(r.error());
  return Json(*r);
}

// Both overloads match a Result of an optional; overload resolution picks this one as the more
// specialized, so the optional is unwrapped before a Json is made from it.
template <typename T>
Result<Json> as_json(Result<std::optional<T>> r) {
  if (!r) return err(r.error());
  return r->has_value() ? Json(**r) : Json();  // "not given" reads as null
}

// Runs one reader with the fixed command and key. The table names a reader by enum value because
// the readers return different types and could not share one function pointer type.
Result<Json> read(Reader reader, const Json& args) {
  switch (reader) {
    case Reader::Text:
      return as_json(arg_text(args, kCmd, kKey));
    case Reader::Bool:
      return as_json(arg_bool(args, kCmd, kKey));
    case Reader::I64:
      return as_json(arg_i64(args, kCmd, kKey));
    case Reader::AnyJson:
      return as_json(arg_json(args, kCmd, kKey));
    case Reader::OptionalText:
      return as_json(arg_optional_text(args, kCmd, kKey));
    case Reader::OptionalBool:
      return as_json(arg_optional_bool(args, kCmd, kKey));
  }
  // Reached only by a Reader value without a case above; the calling test then fails showing this
  // text instead of running off the end of the function.
  return err("unknown reader");
}

// The command is named twice: once in the outer frame shared with mistyped, and once in the reason
// after the colon.
const std::string kMissing =
    "invalid args `field` for command `rh_some_command`: command rh_some_command missing "
    "required key field";

// The found part carries its own kind and quoting: integers, floats and booleans show their value
// in backticks, strings in double quotes, while null, sequence and map stand alone. For example,
// mistyped("null", "i64") ends in "invalid type: null, expected i64".
std::string mistyped(const std::string& found, const std::string& expected) {
  return "invalid args `field` for command `rh_some_command`: invalid type: " + found +
         ", expected " + expected;
}

struct ReadCase {
  const char* name;
  Reader reader;
  const char* args;        // JSON text of the whole argument value
  // A null pointer and the text "null" mean opposite things here: nullptr expects a failure,
  // "null" expects a successful read that gives JSON null.
  const char* value;       // JSON text of the value read, or null when it fails
  std::string error = {};  // the exact error text when it fails
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.args;
}

class ArgReaders : public ::testing::TestWithParam<ReadCase> {};

// The value is compared as parsed JSON, so spacing in the table does not matter, while the error
// is compared character by character.
TEST_P(ArgReaders, ReadsOrFailsWithExactText) {
  const ReadCase& c = GetParam();
  Result<Json> got = read(c.reader, Json::parse(c.args));
  if (c.value) {
    // ASSERT rather than EXPECT, because the next line dereferences the result. The streamed error
    // is evaluated only when the assertion fails, which is when there is an error to show.
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, Json::parse(c.value));
  } else {
    ASSERT_FALSE(got.ok()) << "read " << got->dump();
    EXPECT_EQ(got.error(), c.error);
  }
}

// GoogleTest needs these names to be unique within one instantiation and made of letters, digits
// and underscores. "Missing" and "Null" can recur across the suites because the instantiation
// prefix keeps them apart.
std::string case_name(const ::testing::TestParamInfo<ReadCase>& info) {
  return info.param.name;
}

// Text is taken as it stands: empty is a value and outer spaces are kept. The Missing case holds
// "Field", so it also pins that key lookup is case-sensitive. Nothing is converted to text; 5 and
// false are type errors.
INSTANTIATE_TEST_SUITE_P(
    Text, ArgReaders,
    ::testing::Values(
        ReadCase{"Plain", Reader::Text, R"({"field":"abc"})", R"("abc")"},
        ReadCase{"EmptyText", Reader::Text, R"({"field":""})", R"("")"},
        ReadCase{"KeptUntrimmed", Reader::Text, R"({"field":"  a b  "})", R"("  a b  ")"},
        ReadCase{"OtherKeysIgnored", Reader::Text, R"({"x":1,"field":"v","y":null})", R"("v")"},
        ReadCase{"Missing", Reader::Text, R"({"Field":"abc"})", nullptr, kMissing},
        ReadCase{"Null", Reader::Text, R"({"field":null})", nullptr, mistyped("null", "a string")},
        ReadCase{"Number", Reader::Text, R"({"field":5})", nullptr,
                 mistyped("integer `5`", "a string")},
        ReadCase{"Boolean", Reader::Text, R"({"field":false})", nullptr,
                 mistyped("boolean `false`", "a string")},
        ReadCase{"Array", Reader::Text, R"({"field":["a"]})", nullptr,
                 mistyped("sequence", "a string")},
        ReadCase{"Object", Reader::Text, R"({"field":{}})", nullptr, mistyped("map", "a string")}),
    case_name);

// Only the JSON literals true and false are accepted. The text "true" and the numbers 1 and 0 are
// refused rather than converted.
INSTANTIATE_TEST_SUITE_P(
    Bool, ArgReaders,
    ::testing::Values(ReadCase{"True", Reader::Bool, R"({"field":true})", "true"},
                      ReadCase{"False", Reader::Bool, R"({"field":false})", "false"},
                      ReadCase{"Missing", Reader::Bool, "{}", nullptr, kMissing},
                      ReadCase{"TextTrue", Reader::Bool, R"({"field":"true"})", nullptr,
                               mistyped(R"(string "true")", "a boolean")},
                      ReadCase{"NumberOne", Reader::Bool, R"({"field":1})", nullptr,
                               mistyped("integer `1`", "a boolean")},
                      ReadCase{"NumberZero", Reader::Bool, R"({"field":0})", nullptr,
                               mistyped("integer `0`", "a boolean")},
                      ReadCase{"Null", Reader::Bool, R"({"field":null})", nullptr,
                               mistyped("null", "a boolean")}),
    case_name);

// The accepted range is -9223372036854775808 to 9223372036854775807, and one more is still
// reported as an integer, not as a float. A number written with a fraction or exponent is refused
// even when it is whole: 1e3 is reported as `1000.0`.
INSTANTIATE_TEST_SUITE_P(
    I64, ArgReaders,
    ::testing::Values(
        ReadCase{"Positive", Reader::I64, R"({"field":1500})", "1500"},
        ReadCase{"Zero", Reader::I64, R"({"field":0})", "0"},
        ReadCase{"Negative", Reader::I64, R"({"field":-42})", "-42"},
        ReadCase{"Smallest", Reader::I64, R"({"field":-9223372036854775808})",
                 "-9223372036854775808"},
        ReadCase{"Largest", Reader::I64, R"({"field":9223372036854775807})", "9223372036854775807"},
        ReadCase{"OneAboveLargest", Reader::I64, R"({"field":9223372036854775808})", nullptr,
                 mistyped("integer `9223372036854775808`", "i64")},
        ReadCase{"LargestUnsigned", Reader::I64, R"({"field":18446744073709551615})", nullptr,
                 mistyped("integer `18446744073709551615`", "i64")},
        ReadCase{"Fraction", Reader::I64, R"({"field":1.5})", nullptr,
                 mistyped("floating point `1.5`", "i64")},
        ReadCase{"Exponent", Reader::I64, R"({"field":1e3})", nullptr,
                 mistyped("floating point `1000.0`", "i64")},
        ReadCase{"WholeFloat", Reader::I64, R"({"field":1500.0})", nullptr,
                 mistyped("floating point `1500.0`", "i64")},
        ReadCase{"DigitsText", Reader::I64, R"({"field":"5"})", nullptr,
                 mistyped(R"(string "5")", "i64")},
        ReadCase{"Null", Reader::I64, R"({"field":null})", nullptr, mistyped("null", "i64")},
        ReadCase{"Missing", Reader::I64, "{}", nullptr, kMissing}),
    case_name);

// A present null is a value for this reader, where the text, boolean and integer readers report a
// type error. The failure pinned here is the absent key.
INSTANTIATE_TEST_SUITE_P(
    AnyJson, ArgReaders,
    ::testing::Values(ReadCase{"Null", Reader::AnyJson, R"({"field":null})", "null"},
                      ReadCase{"Nested", Reader::AnyJson, R"({"field":{"a":[1,"b",null]}})",
                               R"({"a":[1,"b",null]})"},
                      ReadCase{"Missing", Reader::AnyJson, R"({"other":1})", nullptr, kMissing}),
    case_name);

// Absent and null both read as "not given", but a present value of the wrong type is still an
// error. Empty text and false are given values and must not collapse into null.
INSTANTIATE_TEST_SUITE_P(
    Optional, ArgReaders,
    ::testing::Values(ReadCase{"TextAbsent", Reader::OptionalText, "{}", "null"},
                      ReadCase{"TextNull", Reader::OptionalText, R"({"field":null})", "null"},
                      ReadCase{"TextEmpty", Reader::OptionalText, R"({"field":""})", R"("")"},
                      ReadCase{"TextGiven", Reader::OptionalText, R"({"field":"unit"})",
                               R"("unit")"},
                      ReadCase{"TextNumber", Reader::OptionalText, R"({"field":7})", nullptr,
                               mistyped("integer `7`", "a string")},
                      ReadCase{"TextBoolean", Reader::OptionalText, R"({"field":true})", nullptr,
                               mistyped("boolean `true`", "a string")},
                      ReadCase{"BoolAbsent", Reader::OptionalBool, "{}", "null"},
                      ReadCase{"BoolNull", Reader::OptionalBool, R"({"field":null})", "null"},
                      ReadCase{"BoolGiven", Reader::OptionalBool, R"({"field":false})", "false"},
                      ReadCase{"BoolText", Reader::OptionalBool, R"({"field":"false"})", nullptr,
                               mistyped(R"(string "false")", "a boolean")}),
    case_name);

// Arguments that are not an object count as having no keys at all: required readers report
// the missing key, optional readers read "not given".
class NonObjectArgs : public ::testing::TestWithParam<const char*> {};

TEST_P(NonObjectArgs, CountAsMissing) {
  const Json args = Json::parse(GetParam());
  // A failed ASSERT leaves the whole test, so later readers are not tried; the message gives the
  // reader's number in enum order, from 0 for Text to 3 for AnyJson.
  for (Reader r : {Reader::Text, Reader::Bool, Reader::I64, Reader::AnyJson}) {
    Result<Json> got = read(r, args);
    ASSERT_FALSE(got.ok()) << "reader " << static_cast<int>(r) << " read " << got->dump();
    EXPECT_EQ(got.error(), kMissing);
  }
  for (Reader r : {Reader::OptionalText, Reader::OptionalBool}) {
    Result<Json> got = read(r, args);
    ASSERT_TRUE(got.ok()) << got.error();
    // Null here is how as_json renders an empty optional.
    EXPECT_TRUE(got->is_null());
  }
}

// Several values mention the key without having it: as an array element, as the whole string, and
// inside an object one level down. None of these may count as a match.
INSTANTIATE_TEST_SUITE_P(Values, NonObjectArgs,
                         ::testing::Values("null", "[]", R"(["field"])", R"([{"field":1}])",
                                           R"("field")", "5", "true"));

// Checks the building blocks apart from the readers. A reason becomes the third argument of
// invalid_args_error, and with missing_key_reason in that place the result has the shape of
// kMissing.
TEST(ArgErrorTexts, AreBuiltFromCommandKeyAndReason) {
  EXPECT_EQ(invalid_args_error("cmd", "key", "why"), "invalid args `key` for command `cmd`: why");
  EXPECT_EQ(missing_key_reason("cmd", "key"), "command cmd missing required key key");
  EXPECT_EQ(invalid_type_reason(Json("x"), "a boolean"),
            R"(invalid type: string "x", expected a boolean)");
}

}  // namespace
}  // namespace rh::shell
