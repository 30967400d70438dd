// Text helpers of the scrapers: references, RSS fragments, HTML to text, dates, meta tags and
// JSON string bodies, with hostile inputs.
#include "scrape/text/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "scrape/log.h"
#include "scrape/scraped_post.h"
#include "scrape/text/rss_items.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {
namespace {

// Checks the text helpers in two ways: tables of inputs with their exact results, and long series
// of generated texts on which a helper must agree with a slow, plain reading written here. The
// generators start from fixed seeds, so a failing text comes back on the next run and is printed
// with its bytes visible. The references build on each other: collapsed text goes through a
// decoder to give the expected result of html_to_text. Very long or broken inputs guard against
// quadratic time, overflow and invalid UTF-8 in the output.
struct Case {
  std::string input;
  std::string expected;
};

// Random texts made of the given fragments, the same ones on every run.
class RandomTexts {
 public:
  // The seed fixes the whole series, so a test with its own seed is unaffected by draws made in
  // other tests.
  explicit RandomTexts(std::uint32_t seed) : seed_(seed) {}

  // A linear congruential step; unsigned arithmetic wraps at 32 bits, which is defined. The low
  // bits of such a generator repeat after very few steps, the lowest after two, so eight of them
  // are dropped. Without that, next() % 4 would run through a short cycle. Results lie below 2^24.
  std::uint32_t next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }

  // Draws the length first, then one fragment per step. The length can be anything from 0 up to
  // max_fragments itself: with 60 the draw is taken modulo 61. N comes from the array, so adding a
  // fragment needs no other change but does alter the later texts of the series.
  template <std::size_t N>
  std::string text(const char* const (&fragments)[N], std::uint32_t max_fragments) {
    std::string out;
    const std::uint32_t length = next() % (max_fragments + 1);
    for (std::uint32_t k = 0; k < length; ++k) out += fragments[next() % N];
    return out;
  }

 private:
  // Moves on with each draw, so a result depends on how many draws came before it.
  std::uint32_t seed_;
};

// A reference runs from "&" to ";" and is either replaced as a whole or left as a whole. Names
// match in lower case, numbers may be decimal or hexadecimal, and a number has to be a Unicode
// scalar value. Signs, stray letters and missing digits leave the text as it was.
TEST(DecodeHtmlEntities, Table) {
  const Case cases[] = {
      {"a &amp; b &lt;c&gt;", "a & b <c>"},
      {"caf&#233; caf&#xE9; caf&#XE9;", "café café café"},
      {"&quot;x&quot; &apos;y&apos;", "\"x\" 'y'"},
      {"a&nbsp;b", "a b"},
      {"&#128512;", "\U0001F600"},
      {"&#x1F600;", "\U0001F600"},
      {"&#x10FFFF;", "\U0010FFFF"},
      // kept as written
      {"&AMP;", "&AMP;"},
      {"&eacute; &copy;", "&eacute; &copy;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&;", "&;"},
      {"&#12a;", "&#12a;"},
      {"&#+65;", "&#+65;"},
      {"&#-65;", "&#-65;"},
      {"AT&T", "AT&T"},
      {"a & b", "a & b"},
      {"trailing &", "trailing &"},
      {"&amp", "&amp"},
      // at most 11 characters of name before ";"
      {"&#0000000065;", "A"},                    // 11 characters
      {"&#00000000065;", "&#00000000065;"},      // 12 characters: kept
      {"&abcdefghijkl;x", "&abcdefghijkl;x"},    // ";" after 12 is ordinary
      {"&abcdefghijkl&amp;", "&abcdefghijkl&"},  // scanning goes on after the 12
      {"&a&amp;", "&a&amp;"},                    // a second "&" is part of the name
      {"&#99999999999;", "&#99999999999;"},      // huge number, no overflow
      {"&éééééééééééé;", "&éééééééééééé;"},      // counts characters, not bytes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_html_entities(c.input), c.expected) << c.input;
}

// Each "&" may look ahead a few characters at most. If it searched for ";" through the rest of the
// text, 200000 of them in a row would take quadratic time.
TEST(DecodeHtmlEntities, HostileInputsStayLinearAndValid) {
  const std::string amps(200000, '&');
  EXPECT_EQ(decode_html_entities(amps), amps);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "&amp;";
  EXPECT_EQ(decode_html_entities(many), std::string(100000, '&'));
  // A surrogate and 1114112, which is 0x110000 and one past the last code point, must not turn
  // into bytes that break UTF-8. Zero is a scalar value and stands for a NUL byte.
  EXPECT_TRUE(is_valid_utf8(decode_html_entities("&#xDFFF;&#1114112;&#0;")));
}

// The opening tag must match exactly, so one with an attribute is not found. An empty element
// gives an empty string while a missing or unclosed one gives nothing, and callers can tell the
// two apart. The text is decoded but not trimmed.
TEST(ExtractTagText, Table) {
  EXPECT_EQ(extract_tag_text("<item><title>A &amp; B</title></item>", "title"), "A & B");
  EXPECT_EQ(extract_tag_text("<title> spaced </title>", "title"), " spaced ");
  EXPECT_EQ(extract_tag_text("<title></title>", "title"), "");
  EXPECT_EQ(extract_tag_text("<title>one</title><title>two</title>", "title"), "one");
  EXPECT_EQ(extract_tag_text("<title lang=\"en\">x</title>", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("<title>never closed", "title"), std::nullopt);
  // The closing tag is searched for after the opening one, so an earlier closing tag does not
  // help.
  EXPECT_EQ(extract_tag_text("</title>x<title>", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("<media:title>m</media:title>", "media:title"), "m");
}

// White space is trimmed outside the wrapper and again inside it. The wrapper goes when both of
// its ends are present; otherwise the text is just trimmed. References inside stay as they are, so
// decoding is a separate step.
TEST(StripCdata, Table) {
  const Case cases[] = {
      {"  <![CDATA[ Hello ]]>  ", "Hello"},
      {"<![CDATA[Hello]]>", "Hello"},
      {"<![CDATA[]]>", ""},
      {"<![CDATA[ Hello", "<![CDATA[ Hello"},
      {"  <![CDATA[ Hello  ", "<![CDATA[ Hello"},
      {"<![CDATA[]>", "<![CDATA[]>"},
      {"<![CDATA[a &amp; b]]>", "a &amp; b"},
      {"\u00a0plain\u3000", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_cdata(c.input), c.expected) << c.input;
}

// extract_tag_text and find_tag_text as first written: the first "<tag>", the first
// "</tag>" after it, the text between (decoded by extract_tag_text).
std::optional<std::string> extract_tag_text_reference(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t body = start + open.size();
  // The search starts behind the opening tag, so in "</title>x<title>" the first closing tag is
  // ignored and the result is nothing.
  const std::size_t end = text.find(close, body);
  if (end == std::string_view::npos) return std::nullopt;
  // The raw text, still with its references. The test decodes it before comparing it with
  // extract_tag_text.
  return std::string(text.substr(body, end - body));
}

// Holds two functions to one reference: find_tag_text must give the raw text, and extract_tag_text
// the same text decoded.
TEST(ExtractTagText, AgreesWithTheStepByStepReadingOnRandomTexts) {
  // Mostly broken or near-miss tags, so that a match can begin, fail and begin again one byte
  // later, as in "<" followed by "<title>".
  const char* const fragments[] = {
      "<",       ">",        "/",       "<title>",    "</title>",   "<title",    "title>",
      "</title", "<titles>", "</titl>", "<t>",        "</t>",       "<a:b>",     "</a:b>",
      "<>",      "</>",      "x",       "words here", "&amp;",      "&lt;",      "\u00e9",
      "\xff",    "<<",       ">>",      "<pubDate>",  "</pubDate>", "<![CDATA[", "]]>"};
  // "tit" is a beginning of "title" and must not match it. "titles" can be opened by a fragment,
  // but no fragments join into its closing tag. The empty tag pairs "<>" with "</>".
  const char* const tags[] = {"title", "t", "a:b", "", "pubDate", "titles", "tit"};
  RandomTexts random(4242);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random.text(fragments, 60);
    const std::string_view tag = tags[random.next() % std::size(tags)];
    const auto expected = extract_tag_text_reference(text, tag);
    const auto found = find_tag_text(text, tag);
    // Presence is compared before the values, since both are read through the optional further
    // down.
    ASSERT_EQ(found.has_value(), expected.has_value()) << testing::PrintToString(text) << tag;
    if (!found) {
      ASSERT_EQ(extract_tag_text(text, tag), std::nullopt);
      continue;
    }
    ASSERT_EQ(std::string(*found), *expected) << testing::PrintToString(text) << tag;
    ASSERT_GE(found->data(), text.data());  // a view into the text
    ASSERT_LE(found->data() + found->size(), text.data() + text.size());
    // Ties the two functions together: the decoded form has to equal the raw text passed through
    // decode_html_entities.
    ASSERT_EQ(extract_tag_text(text, tag), decode_html_entities(*expected))
        << testing::PrintToString(text) << tag;
  }
}

TEST(StripCdata, AgreesWithTheStepByStepReadingOnRandomTexts) {
  const auto reference = [](std::string_view text) {
    // The trimmed copy must stay alive in its own variable, because the view on the next line
    // points into it.
    const std::string trimmed = trim_white_space(text);
    const std::string_view t = trimmed;
    // The two ends take 9 + 3 = 12 bytes. The size is tested first because size() - 3 would wrap
    // around on one or two bytes and substr would throw. At exactly 12 the content is empty.
    if (t.size() >= 12 && t.substr(0, 9) == "<![CDATA[" && t.substr(t.size() - 3) == "]]>") {
      return trim_white_space(t.substr(9, t.size() - 12));
    }
    return trimmed;
  };
  // Contains parts of wide white space: "\xc2" begins U+00A0, and "\xe2\x80" begins U+2029.
  // Trimming from either end must not take such a part for a whole character.
  const char* const fragments[] = {"<![CDATA[", "]]>",      "]]",     "]",      "<![CDATA", " ",
                                   "\t\n",      "\u00a0",   "\u3000", "\u2029", "x",        "words",
                                   "\xff",      "\xe2\x80", "\x80",   "\u00e9", "\xc2",     "<p>"};
  RandomTexts random(777);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random.text(fragments, 12);
    ASSERT_EQ(strip_cdata(text), reference(text)) << testing::PrintToString(text);
  }
}

// The address has to be absolute, its quote has to close and the tag name needs its prefix;
// otherwise there is no image. References in the address are decoded, so "a=1&amp;b=2" becomes
// "a=1&b=2".
TEST(FindItunesImage, Table) {
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="https://a.example/x.jpg?a=1&amp;b=2"/>)"),
            "https://a.example/x.jpg?a=1&b=2");
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="/relative.jpg"/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="https://unclosed)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<itunes:image/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<image href="https://a.example/x.jpg"/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(""), std::nullopt);
}

// An address that is already known wins, and the feed is then not used. Otherwise the url inside
// the image element counts, trimmed, if it is a web address.
TEST(FeedImageUrl, Table) {
  const std::string feed =
      "<channel><image><url> https://a.example/art.png </url></image></channel>";
  EXPECT_EQ(feed_image_url(std::string("https://first"), feed), "https://first");
  EXPECT_EQ(feed_image_url(std::nullopt, feed), "https://a.example/art.png");
  // The url stands before the image element, and the image has none of its own, so nothing is
  // taken from outside.
  EXPECT_EQ(feed_image_url(std::nullopt, "<url>https://x</url><image>none</image>"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, "<image><url>ftp://x</url></image>"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, "<image><url>https://x"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, ""), std::nullopt);
}

// The order of the steps shows in the results. Tags and white space collapse to single spaces, the
// ends are trimmed, and references are decoded last. So "&nbsp;lead" keeps its leading space and
// "&lt;b&gt;" survives as "<b>" and is not removed as a tag. A tag that never closes swallows the
// rest.
TEST(HtmlToText, Table) {
  const Case cases[] = {
      {"<p>Hi<br>there</p>  &amp;  more", "Hi there & more"},
      {"a > b", "a > b"},
      {"<b>bold</b>", "bold"},
      {"x<br/>y", "x y"},
      {"\t\n lots \r\n of   space\u00a0\u2003here \u3000", "lots of space here"},
      {"&nbsp;lead", " lead"},
      {"&lt;b&gt;kept&lt;/b&gt;", "<b>kept</b>"},
      {"<unclosed tag and more", ""},
      {"", ""},
      {"<><><>", ""},
      {"\u00e9t\u00e9 <i>\U0001F600</i>", "\u00e9t\u00e9 \U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.input), c.expected) << c.input;
}

TEST(HtmlToText, InvalidUtf8AndDeepNestingGiveValidText) {
  const std::string out = html_to_text(std::string("ok \xff\xfe <b>\xc3</b> \xe2\x82", 15));
  EXPECT_TRUE(is_valid_utf8(out)) << out;
  // 100000 open elements around one word. Tags are dropped without being paired, so the depth must
  // cost no stack.
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<div>";
  nested += "deep";
  for (int i = 0; i < 100000; ++i) nested += "</div>";
  EXPECT_EQ(html_to_text(nested), "deep");
}

// Tags and runs of white space collapsed to one space, the ends trimmed: the first step of
// the reading html_to_text must give, written the slow and obvious way.
std::string collapse_reference(std::string_view text) {
  std::string out;
  // True while the output ends in a collapsed space; it keeps a tag followed by white space from
  // adding a second one.
  bool last_space = false;
  const auto space = [&] {
    if (!last_space) out.push_back(' ');
    last_space = true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A tag parts the words around it, so "x<br/>y" gives "x y". At the very start there is no
      // word to part from, and no space is written.
      if (!out.empty()) space();
      const std::size_t close = text.find('>', i + 1);
      // Without a ">" the remainder belongs to the tag and is dropped, which is why "<unclosed tag
      // and more" gives an empty text.
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    // Remembers where the character begins, since next_code_point moves i past it.
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c)) {
      space();
    } else {
      // U+FFFD read from a single byte means broken UTF-8, because the real character takes three
      // bytes. The broken byte is replaced by the written-out character, while a genuine U+FFFD is
      // copied like any other.
      if (c == 0xFFFD && i - start == 1) {
        append_code_point(out, c);
      } else {
        out.append(text.substr(start, i - start));
      }
      last_space = false;
    }
  }
  // Removes the space that trailing white space or a final tag has left, and one from leading
  // white space.
  return trim_white_space(out);
}

// The reading html_to_text must give: the collapsed text with its references decoded.
std::string html_to_text_reference(std::string_view text) {
  // Collapsing has to come first. Decoding earlier would turn "&lt;b&gt;" into a tag to be removed
  // and let spaces from references be trimmed.
  return decode_html_entities(collapse_reference(text));
}

// The decoding decode_html_entities must give, written the slow and obvious way: at each
// "&", up to 12 characters until ";"; a name we know or a number that is a scalar value
// stands for its character, anything else stays as written.
std::string decode_entities_reference(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t pos = i + 1;
    int collected = 0;
    bool closed = false;
    // The loop stops after 12 characters without looking at the next one, so the longest name that
    // can still be closed has 11. "&#0000000065;" has a name of 11 and becomes "A"; one more zero
    // makes 12 and the text stays.
    while (pos < text.size() && collected < 12) {
      // Reads ahead through a copy of the position, so that pos still points at the ";" when one
      // is found.
      std::size_t next = pos;
      if (next_code_point(text, next) == ';') {
        closed = true;
        break;
      }
      pos = next;
      ++collected;
    }
    // The characters already looked at are copied together with the "&", and scanning resumes
    // after them. An "&" within that stretch is not tried as a new start; in "&abcdefghijkl&amp;"
    // the second one lies just behind it and is decoded.
    if (!closed) {
      out.append(text.substr(i, pos - i));
      i = pos;
      continue;
    }
    // The text between "&" and ";", without either. It may hold another "&": in "&a&amp;" the name
    // is "a&amp", which is unknown, so the whole stays.
    const std::string name(text.substr(i + 1, pos - i - 1));
    std::optional<std::string> value;
    // The comparisons are exact, so "&AMP;" falls through and is kept.
    if (name == "lt") value = "<";
    if (name == "gt") value = ">";
    if (name == "amp") value = "&";
    if (name == "quot") value = "\"";
    if (name == "apos") value = "'";
    if (name == "nbsp") value = " ";
    if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
      // Checking the characters first turns away signs and stray letters, such as "+65" and "12a",
      // before any number is built.
      if (!digits.empty() && digits.find_first_not_of(allowed) == std::string::npos) {
        std::uint64_t code = 0;
        for (const char d : digits) {
          // Base 16 reads a single decimal digit correctly too, so one conversion serves both
          // forms; the multiplier is what differs.
          code = code * (hex ? 16 : 10) +
                 static_cast<std::uint64_t>(std::stoi(std::string(1, d), nullptr, 16));
          // Stops as soon as the value leaves the Unicode range. The number can then not overflow
          // however many digits follow, and it stays too large for the check below.
          if (code > 0x10FFFF) break;
        }
        // Surrogates D800 to DFFF are not characters and cannot be written in UTF-8, so "&#xD800;"
        // stays as text.
        if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
          value = std::string();
          append_code_point(*value, static_cast<char32_t>(code));
        }
      }
    }
    // An unknown reference is copied whole, from "&" through ";", which is pos + 1 - i bytes.
    out += value ? *value : std::string(text.substr(i, pos + 1 - i));
    i = pos + 1;
  }
  return out;
}

// Short pages of at most 23 pieces, where the start and end of the text often lie close to a tag
// or a reference. Pieces such as "&lt" and ";" may join into a reference.
TEST(HtmlToText, AgreesWithTheStepByStepReadingOnRandomPages) {
  const char* const pieces[] = {
      "<", ">",     "<b>",  "</p>",     " ",      "\t\n",   "\u00a0",           "\u3000",
      "&", "&amp;", "&lt",  ";",        "&#32;",  "&#x41;", "&nbsp;",           "&&amp;",
      "a", "word",  "\xff", "\xe2\x82", "\u00e9", "&#",     "&aaaaaaaaaaaaaa;", "\U0001F600"};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string page;
    const std::uint32_t length = next() % 24;
    for (std::uint32_t k = 0; k < length; ++k) page += pieces[next() % std::size(pieces)];
    ASSERT_EQ(html_to_text(page), html_to_text_reference(page)) << testing::PrintToString(page);
  }
}

// Long pages, so that runs, tags, references and characters fall at every place of the
// blocks the pass reads at once, with every kind of white space and broken UTF-8.
TEST(HtmlToText, AgreesWithTheStepByStepReadingOnLongRandomPages) {
  // Mixes white space with characters that resemble it: U+200B and U+180E are not white space,
  // while U+0085 and U+1680 are. The broken sequences include an encoded surrogate,
  // "\xed\xa0\x80", and a value past U+10FFFF, "\xf4\x90\x80\x80".
  const char* const fragments[] = {"<",
                                   ">",
                                   "<b>",
                                   "</p>",
                                   "<a href=\"x?a=1&amp;b=2\">",
                                   "<!-- c -->",
                                   " ",
                                   "  ",
                                   "\t\n",
                                   "\r\n ",
                                   "\x0b\x0c",
                                   "\x01",
                                   "\x7f",
                                   "\u00a0",
                                   "\u0085",
                                   "\u1680",
                                   "\u180e",
                                   "\u2000",
                                   "\u200a",
                                   "\u200b",
                                   "\u2028",
                                   "\u2029",
                                   "\u202f",
                                   "\u205f",
                                   "\u3000",
                                   "\u3001",
                                   "&",
                                   "&amp;",
                                   "&lt",
                                   ";",
                                   "&#32;",
                                   "&#x41;",
                                   "&nbsp;",
                                   "&&amp;",
                                   "&quot;",
                                   "&apos;",
                                   "&gt;",
                                   "&#x1F600;",
                                   "&#0000000065;",
                                   "&#00000000065;",
                                   "&abcdefghijk",
                                   "&#1114112;",
                                   "&#xD800;",
                                   "&#xe9;",
                                   "&#233;",
                                   "&eacute;",
                                   "AT&T ",
                                   "&a&amp;",
                                   "&am",
                                   "p;",
                                   "&#",
                                   "&aaaaaaaaaaaaaa;",
                                   "&\x01;",
                                   "&\u00e9;",
                                   "a",
                                   "word",
                                   "a b",
                                   "x y z",
                                   "; ",
                                   "abcdefghijklmnopqrstuvwxyz0123456789",
                                   "\xff",
                                   "\x80",
                                   "\xc3",
                                   "\xc2",
                                   "\xe2\x82",
                                   "\xed\xa0\x80",
                                   "\xf0\x9f\x98",
                                   "\xf4\x90\x80\x80",
                                   "\u00e9",
                                   "\u00c3\u00a9",
                                   "\u07ff",
                                   "\u20ac",
                                   "\ufffd",
                                   "\U0001F600",
                                   "\U0010FFFF"};
  std::uint32_t seed = 987654321;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const std::uint32_t length = next() % 200;
    for (std::uint32_t k = 0; k < length; ++k) page += fragments[next() % std::size(fragments)];
    // This expectation does without decode_html_entities, so a mistake shared by html_to_text and
    // that function still shows. The second comparison below then holds the two functions to the
    // same result.
    const std::string expected = decode_entities_reference(collapse_reference(page));
    ASSERT_EQ(html_to_text(page), expected) << testing::PrintToString(page);
    ASSERT_EQ(html_to_text(page), html_to_text_reference(page)) << testing::PrintToString(page);
  }
}

// White space is Unicode's White_Space, as ICU has it, for every character.
TEST(HtmlToText, WideWhiteSpaceIsUnicodeWhiteSpace) {
  // A failure names the first character of its page. The size matters together with the start at
  // 0x80: pages end at U+107F, U+207F, U+307F and so on, none of them white space. A page that
  // ended in white space would have it trimmed and would no longer match the expected text.
  constexpr char32_t kBatch = 4096;
  // Starts past ASCII, where "<" and "&" would be read as markup.
  for (char32_t first = 0x80; first <= 0x10FFFF; first += kBatch) {
    std::string page;
    std::string expected;
    for (char32_t c = first; c < first + kBatch && c <= 0x10FFFF; ++c) {
      // Surrogates have no UTF-8 form, so they are left out of both texts.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      // The letter in front of each character keeps neighbouring white space apart. Without it
      // U+2000 to U+200A would collapse into one space, and a single wrong character among them
      // would go unseen.
      page += 'x';
      expected += 'x';
      append_code_point(page, c);
      if (is_white_space(c)) {
        expected += ' ';
      } else {
        append_code_point(expected, c);
      }
    }
    ASSERT_EQ(html_to_text(page), expected)
        << "from U+" << std::hex << static_cast<std::uint32_t>(first);
  }
}

TEST(HtmlToText, HostileReferencesStayLinear) {
  std::string spaced;  // every window runs into white space
  for (int i = 0; i < 100000; ++i) spaced += "& ";
  EXPECT_EQ(html_to_text(spaced), decode_entities_reference(collapse_reference(spaced)));
  std::string unclosed;  // every window is twelve name bytes long
  for (int i = 0; i < 100000; ++i) unclosed += "&a&bb&ccc";
  // There is no ";" in the text, so nothing is decoded and it comes back unchanged.
  EXPECT_EQ(html_to_text(unclosed), unclosed);
  std::string tagged;  // windows that end past tags
  for (int i = 0; i < 100000; ++i) tagged += "&a<b>&amp;";
  // The tag turns into a space before references are read, so each part becomes "&a &amp;". The
  // first "&" then takes "a &amp" as its name, which is unknown, and the part is kept.
  EXPECT_EQ(html_to_text(tagged), decode_entities_reference(collapse_reference(tagged)));
}

// Includes both sides of the limits: 1114111 is 0x10FFFF, the last code point, and the number with
// 13 digits is too long a name to be closed. Single digits and signs can extend an open reference
// from the piece before.
TEST(DecodeHtmlEntities, AgreesWithTheStepByStepReadingOnRandomTexts) {
  const char* const fragments[] = {
      "&",         "&amp;", "&lt",    ";",          "&#32;",      "&#x41;",   "&#X41;",
      "&#",        "&#x",   "&nbsp;", "&quot;",     "&apos;",     "&gt;",     "a",
      "word",      " ",     "\u00e9", "\xff",       "\xe2\x82",   "#",        "x",
      "0",         "9",     "f",      "&#1114111;", "&#x10FFFF;", "&#xDFFF;", "&#0000000000065;",
      "\U0001F600"};
  std::uint32_t seed = 24680;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const std::uint32_t length = next() % 40;
    for (std::uint32_t k = 0; k < length; ++k) text += fragments[next() % std::size(fragments)];
    ASSERT_EQ(decode_html_entities(text), decode_entities_reference(text))
        << testing::PrintToString(text);
  }
}

// The expected value counts seconds since the start of 1970 in UTC; nothing means that the text is
// refused.
struct DateCase {
  std::string input;
  std::optional<std::int64_t> expected;
};

// The zone is taken off to reach UTC: 10:00 at +0100 is 09:00, or 1704099600, and 10:00 at -0130
// is 11:30, or 1704108600. Days and hours past their range roll over: 2024 has 29 days in
// February, so the 31st is 2 March. Zone names are not looked up, so EST counts as UTC. Results
// before 1970 or after 9999 are refused.
TEST(ParseRfc2822Date, Table) {
  const DateCase cases[] = {
      {"Mon, 01 Jan 2024 10:00:00 +0100", 1704099600},
      {"01 Jan 2024 10:00:00 GMT", 1704103200},
      {"Mon, 01 Jan 2024 10:00:00 -0130", 1704108600},
      {"01 jan 2024 10:00:00 Z", 1704103200},
      {"01 JAN 2024 10:00 UT", 1704103200},         // seconds default to 0
      {"01 Jan 2024 10:00:xx EST", 1704103200},     // unreadable seconds are 0
      {"01 Jan 2024 10:00:00 +01:00", 1704103200},  // other zone forms count as UTC
      {"  Tue,\t29  Feb 2000 00:00:00 +0000 extra", 951782400},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"31 Feb 2024 00:00:00 GMT", 1709337600},  // rolls over to 2 March
      {"01 Jan 2024 25:00:00 GMT", 1704157200},  // hour 25 rolls over
      {"+01 Jan 2024 10:00:00 GMT", 1704103200},
      {"31 Dec 9999 23:59:59 GMT", 253402300799},
      // nothing
      {"01 Jan 2024 10:00:00", std::nullopt},  // no zone token
      {"01 June 2024 10:00:00 GMT", std::nullopt},
      {"31 Dec 1969 23:59:59 GMT", std::nullopt},    // before 1970
      {"01 Jan 2024 10 GMT", std::nullopt},          // no minutes
      {"01 Jan 2024 10:00:00 +01x0", std::nullopt},  // broken numeric zone
      {"01 Jan 2024 10:00:00 -ABCD", std::nullopt},
      {"xx Jan 2024 10:00:00 GMT", std::nullopt},
      {"01 Jan 24.0 10:00:00 GMT", std::nullopt},
      {"01 Jan 10000 00:00:00 GMT", std::nullopt},  // a year past 9999
      {"32 Dec 9999 00:00:00 GMT", std::nullopt},   // rolls past 9999
      {"01 Jan 999999999999 00:00:00 GMT", std::nullopt},
      {"01 Jan -999999999999 00:00:00 GMT", std::nullopt},
      {"01 Jan 99999999999999999999 00:00:00 GMT", std::nullopt},  // past 64 bits
      {"99999999999999999999 Jan 2024 00:00:00 GMT", std::nullopt},
      {"9223372036854775807 Jan 2024 00:00:00 GMT", std::nullopt},
      {"01 Jan 2024 9223372036854775807:00:00 GMT", std::nullopt},
      {"01 Jan 2024 -9223372036854775808:-9223372036854775808:-9223372036854775808 GMT",
       std::nullopt},
      {"01 Jan 1 -9223372036854775808:00 GMT", std::nullopt},
      {"", std::nullopt},
      {"Mon,", std::nullopt},
      {"\xff\xfe 01 Jan 2024 10:00:00 GMT", std::nullopt},  // junk first token is the day
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc2822_date(c.input), c.expected) << c.input;
}

// parse_rfc2822_date as first written: tokens split at Unicode white space one character
// at a time, numbers and the day count in 128-bit arithmetic.
std::optional<std::int64_t> parse_rfc2822_date_reference(std::string_view text) {
  // Six at most: a weekday and the five parts of the date. Later words, such as "extra" in the
  // table, are not looked at.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  // This value means that no token is open at the moment.
  std::size_t start = std::string_view::npos;
  while (i < text.size() && tokens.size() < 6) {
    // Taken before the character is decoded, so a token ends in front of the white space however
    // many bytes that takes.
    const std::size_t at = i;
    if (is_white_space(next_code_point(text, i))) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // The last token has no white space behind it when the text ends, so it is closed here.
  if (start != std::string_view::npos && tokens.size() < 6) tokens.push_back(text.substr(start));
  const auto number = [](std::string_view s) -> std::optional<std::int64_t> {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      negative = s[0] == '-';
      s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 40) return std::nullopt;
    __int128 value = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    // Tested after the sign is applied, because -9223372036854775808 fits into 64 bits while its
    // positive counterpart does not.
    if (value < INT64_MIN || value > INT64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(value);
  };
  const auto month_of = [](std::string_view s) -> std::optional<int> {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    // The length rules out "June", since full or longer month names are not understood.
    if (s.size() != 3) return std::nullopt;
    std::string lower;
    for (const char c : s) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
      // Setting this bit turns an ASCII capital into its small letter: 'J' is 0x4A and becomes
      // 0x6A, 'j'.
      lower += static_cast<char>(c | 0x20);
    }
    for (int m = 0; m < 12; ++m)
      if (lower == kMonths[m]) return m + 1;
    return std::nullopt;
  };
  // A first word that ends in a comma is a weekday and is skipped without being checked. Tokens
  // are never empty, so back() has a character to read. "Mon" without a comma is taken for the day
  // and fails as a number.
  const std::size_t first = !tokens.empty() && tokens[0].back() == ',' ? 1 : 0;
  // Day, month, year, time and zone are all required, so a date without a zone gives nothing.
  if (tokens.size() < first + 5) return std::nullopt;
  const auto day = number(tokens[first]);
  const auto month = month_of(tokens[first + 1]);
  const auto year = number(tokens[first + 2]);
  // A large year is turned away at once. Small and negative years go on and meet the range check
  // at the end, where the day or hour may still have moved them.
  if (!day || !month || !year || *year > 9999) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view time = tokens[first + 3];
  // Splits at colons into three fields at most. In "1:2:3:4" they are 1, 2 and 3, and the rest is
  // dropped; "10" alone gives one field and is refused below.
  while (fields.size() < 3) {
    const std::size_t colon = time.find(':');
    fields.push_back(time.substr(0, colon));
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  if (fields.size() < 2) return std::nullopt;
  const auto hours = number(fields[0]);
  const auto minutes = number(fields[1]);
  if (!hours || !minutes) return std::nullopt;
  // Seconds are forgiving, unlike hours and minutes: missing or unreadable ones count as 0, so
  // "10:00:xx" is ten o'clock.
  const std::int64_t seconds = fields.size() >= 3 ? number(fields[2]).value_or(0) : 0;
  __int128 offset = 0;
  const std::string_view zone = tokens[first + 4];
  // The numeric form is a sign and four digits. "+01:00" has six characters, so it does not come
  // in here and counts as UTC, whereas "+01x0" comes in and is refused.
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    for (std::size_t k = 1; k < 5; ++k)
      if (zone[k] < '0' || zone[k] > '9') return std::nullopt;
    offset = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 +
             ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
    // A zone ahead of UTC has to be subtracted: "+0100" gives 3600 seconds, used as -3600.
    if (zone[0] == '+') offset = -offset;
  }
  __int128 y = *year;
  // The count treats March as the start of the year, so the leap day falls at the very end and
  // months need no leap rule. January and February belong to the year before.
  if (*month <= 2) y -= 1;
  // The calendar repeats every 400 years. Division rounds towards zero, so 399 is taken off
  // negative years to round down.
  const __int128 era = (y >= 0 ? y : y - 399) / 400;
  const __int128 yoe = y - era * 400;
  const int mp = *month > 2 ? *month - 3 : *month + 9;
  // The fraction gives the days before the month, counted from March: for April, mp is 1 and (153
  // + 2) / 5 = 31. The day is simply added, so a day past the end of the month, or a negative one,
  // moves the date along.
  const __int128 doy = (153 * mp + 2) / 5 + __int128{*day} - 1;
  // An era has 146097 days; within it, a day is added for each fourth year and taken off for each
  // hundredth. For 1 January 1970, y is 1969, era 4, yoe 369 and doy 306, which makes 584388 +
  // 134685 + 92 - 3 + 306 = 719468 days.
  const __int128 days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant is 719468 * 86400, the seconds from the start of the count to 1970, so 1 January
  // 1970 at midnight gives 0.
  const __int128 total = days * 86400 + __int128{*hours} * 3600 + __int128{*minutes} * 60 +
                         seconds + offset - 62162035200;
  // 253402300800 is the start of the year 10000, so the last accepted second is 23:59:59 on 31
  // December 9999. Checking the sum, and not the parts, also catches dates that rolled out of the
  // range.
  if (total < 0 || total >= 253402300800) return std::nullopt;
  return static_cast<std::int64_t>(total);
}

TEST(ParseRfc2822Date, AgreesWithTheStepByStepReadingOnRandomDates) {
  // Dates in the layout feeds write, changed one byte at a time, and dates put together
  // from fragments; short, long (past 64 bytes) and with wide white space.
  const std::string layouts[] = {
      "Mon, 01 Jan 2024 10:00:00 +0100", "Tue, 29 Feb 2000 23:59:59 GMT",
      "Sun, 31 Dec 9999 23:59:59 -0000", "Thu, 01 Jan 1970 00:00:00 Z",
      "Wed, 15 Aug 2035 12:30:45 EST",   "Fri, 09 Sep 1999 09:09:09 +1400"};
  const char bytes[] = {'0',  '5',    '9',    'a',    'Z',    ' ',    ',', ':', '+', '-', '\t',
                        '\n', '\x01', '\x7f', '\xff', '\xc2', '\xa0', 'x', '/', ';', '!', '~'};
  RandomTexts random(1357);
  for (int round = 0; round < 60000; ++round) {
    std::string date = layouts[random.next() % std::size(layouts)];
    const std::uint32_t changes = random.next() % 4;
    for (std::uint32_t k = 0; k < changes; ++k) {
      // The position may be one past the last byte. Insertion can use it to append; replacing and
      // erasing leave the date unchanged there.
      const std::size_t at = random.next() % (date.size() + 1);
      const char b = bytes[random.next() % std::size(bytes)];
      switch (random.next() % 3) {
        case 0:
          if (at < date.size()) date[at] = b;
          break;
        case 1:
          date.insert(date.begin() + static_cast<std::ptrdiff_t>(at), b);
          break;
        default:
          if (at < date.size()) date.erase(at, 1);
          break;
      }
    }
    ASSERT_EQ(parse_rfc2822_date(date), parse_rfc2822_date_reference(date))
        << testing::PrintToString(date);
  }
  const char* const fragments[] = {"Mon,",
                                   "Mon",
                                   ",",
                                   " ",
                                   "  ",
                                   "\t",
                                   "\u00a0",
                                   "\u3000",
                                   "01",
                                   "1",
                                   "31",
                                   "00",
                                   "+01",
                                   "-2",
                                   "999999999999",
                                   "99999999999999999999",
                                   "Jan",
                                   "jAN",
                                   "June",
                                   "Foo",
                                   "2024",
                                   "1970",
                                   "9999",
                                   "10000",
                                   "10:00:00",
                                   "10:00",
                                   "25:61:61",
                                   "1:2:3:4",
                                   "10:",
                                   ":",
                                   "10:00:xx",
                                   "-9223372036854775808:00",
                                   "GMT",
                                   "+0100",
                                   "-0130",
                                   "+01x0",
                                   "+01:00",
                                   "Z",
                                   "extra",
                                   "\xff",
                                   "\u00e9"};
  for (int round = 0; round < 60000; ++round) {
    std::string date = random.text(fragments, 10);
    // About one date in four gets up to 69 spaces in front, which moves its tokens without
    // changing its meaning.
    if (random.next() % 4 == 0) date = std::string(random.next() % 70, ' ') + date;
    ASSERT_EQ(parse_rfc2822_date(date), parse_rfc2822_date_reference(date))
        << testing::PrintToString(date);
  }
}

TEST(ParseRfc2822Date, NeverPastYear9999) {
  // Huge day counts and offsets within 64 bits must not overflow or produce later years.
  for (const char* day : {"9223372036854775807", "-9223372036854775808", "3000000", "-3000000"}) {
    const auto got = parse_rfc2822_date(std::string(day) + " Jan 2024 00:00:00 GMT");
    // Either outcome is accepted for these days; what counts is that a returned value lies within
    // the range.
    if (got) {
      EXPECT_GE(*got, 0);
      EXPECT_LT(*got, 253402300800);
    }
  }
  // Three million days are more than 8200 years, which leads past 9999.
  EXPECT_EQ(parse_rfc2822_date("3000000 Jan 2024 00:00:00 GMT"), std::nullopt);
  // Negative days count backwards: 2000 days before the start of 2024 is still in 2018, well after
  // 1970.
  EXPECT_TRUE(parse_rfc2822_date("-2000 Jan 2024 00:00:00 GMT").has_value());
}

// The leap years 2000 and 2024 have a 29 February and 2100 has none. The last row is the largest
// 64-bit value, so the calculation must not pass through a signed or narrower type.
TEST(FormatIsoUtc, Table) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400, "2000-02-29T00:00:00.000Z"},
      {951868800, "2000-03-01T00:00:00.000Z"},
      {1704099600, "2024-01-01T09:00:00.000Z"},
      {1709251199, "2024-02-29T23:59:59.000Z"},
      {4107542400, "2100-03-01T00:00:00.000Z"},  // 2100 is no leap year
      {253402300799, "9999-12-31T23:59:59.000Z"},
      {253402300800, "10000-01-01T00:00:00.000Z"},  // past 9999: more digits
      {18446744073709551615ULL, "584554051223-11-09T07:00:15.000Z"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(format_iso_utc(secs), text) << secs;
}

TEST(FormatIsoUtc, RoundTripsWithTheParser) {
  // A step is seven years of 365 days plus 12345 seconds, or 3:25:45. The time of day therefore
  // shifts along with the date.
  for (std::uint64_t s = 0; s < 253402300800ULL; s += 86400ULL * 365 * 7 + 12345) {
    const std::string iso = format_iso_utc(s);
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Cuts the parts out by position: year at 0, month at 5, day at 8 and time at 11. This needs a
    // year of four digits, which the loop's upper bound guarantees.
    const std::string rfc = iso.substr(8, 2) + " " + kMonths[std::stoi(iso.substr(5, 2)) - 1] +
                            " " + iso.substr(0, 4) + " " + iso.substr(11, 8) + " GMT";
    EXPECT_EQ(parse_rfc2822_date(rfc), static_cast<std::int64_t>(s)) << rfc;
  }
}

// The text always has 24 characters while years have four digits, and its fraction is fixed at
// zero. Years of equal length compare correctly as strings; the last line expects a clock set to
// 2024 or later.
TEST(NowIsoUtc, HasTheFixedShape) {
  const std::string now = now_iso_utc();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_EQ(now.substr(19), ".000Z");
  EXPECT_GE(now.substr(0, 4), "2024");
}

// The key may stand in property, name or itemprop, before or after the content attribute. The
// value is decoded, so "&amp;" comes back as "&".
TEST(FindMetaContent, ReadsTheTagThatHoldsTheMarker) {
  const std::string both_orders = R"(<meta property="og:title" content="First &amp; best">)"
                                  R"(<meta content="Described" name="description">)"
                                  R"(<meta itemprop="image" content="https://a.example/i.png" >)";
  EXPECT_EQ(find_meta_content(both_orders, "og:title"), "First & best");
  EXPECT_EQ(find_meta_content(both_orders, "description"), "Described");
  EXPECT_EQ(find_meta_content(both_orders, "image"), "https://a.example/i.png");
  EXPECT_EQ(find_meta_content(both_orders, "og:missing"), std::nullopt);

  // The content attribute before the marker, far from it.
  const std::string far =
      "<meta content=\"far\" " + std::string(400, ' ') + "property=\"og:description\">";
  EXPECT_EQ(find_meta_content(far, "og:description"), "far");
}

TEST(FindMetaContent, NeverTakesANeighbouringTagsValue) {
  // The og:image tag has no content; its neighbours do.
  const std::string html = R"(<meta property="og:title" content="Title">)"
                           R"(<meta property="og:image">)"
                           R"(<meta property="og:url" content="https://a.example/">)";
  // Nothing is the right answer here; "Title" or the page's address would belong to another tag.
  EXPECT_EQ(find_meta_content(html, "og:image"), std::nullopt);
  EXPECT_EQ(find_meta_content(R"(<meta content="before"><meta name="k">)", "k"), std::nullopt);
  EXPECT_EQ(find_meta_content(R"(<meta name="k"><meta content="after">)", "k"), std::nullopt);
  // Only whole content attributes count.
  EXPECT_EQ(find_meta_content(R"(<meta name="k" data-content="no" content="yes">)", "k"), "yes");
  // A ">" inside a quoted value does not end the tag.
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="a > b">)", "k"), "a > b");
}

TEST(FindMetaContent, MarkersInOrderAndOnlyTheirFirstOccurrence) {
  // property wins over name when both exist.
  EXPECT_EQ(
      find_meta_content(
          R"(<meta name="k" content="by name"><meta property="k" content="by property">)", "k"),
      "by property");
  // The first property="k" has no content: the later one is not tried, the name marker is.
  EXPECT_EQ(
      find_meta_content(
          R"(<meta property="k"><meta property="k" content="second"><meta name="k" content="named">)",
          "k"),
      "named");
  // The value is returned with its spaces, so trimming is left to the caller.
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="  spaced  ">)", "k"), "  spaced  ");
  // An empty content is a found value and differs from a missing one.
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="">)", "k"), "");
}

TEST(FindMetaContent, HostileInputs) {
  EXPECT_EQ(find_meta_content("", "k"), std::nullopt);
  // The marker is there but no "<" comes before it, so it belongs to no tag.
  EXPECT_EQ(find_meta_content(R"(property="k" content="no tag start")", "k"), std::nullopt);
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="unterminated)", "k"), std::nullopt);
  // A million tag starts before the real one. The nearest "<" opens the tag, and the others must
  // not each cause a new search through the text.
  std::string big(1000000, '<');
  big += R"(meta property="k" content="v">)";
  EXPECT_EQ(find_meta_content(big, "k"), "v");
  // Quotes that open and close without end, and no ">" after them: the tag never finishes, so
  // there is no value.
  std::string quotes(1000000, '"');
  EXPECT_EQ(find_meta_content("<meta property=\"k\" " + quotes, "k"), std::nullopt);
}

// A surrogate pair joins into one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
// 0x1F600. A half without its partner becomes U+FFFD, and whatever follows it is read afresh, so a
// second high half can still pair with the low one after it.
TEST(UnescapeJsonString, Table) {
  const Case cases[] = {
      {R"(caf\u00e9)", "café"},
      {R"(a\nb\rc\td)", "a\nb\rc\td"},
      {R"(https:\/\/a.example\/x)", "https://a.example/x"},
      {R"(\"q\" \\ back)", "\"q\" \\ back"},
      {R"(\ud83d\ude00)", "\U0001F600"},  // a surrogate pair joins
      {R"(\uD83D\uDE00!)", "\U0001F600!"},
      {R"(x\ud83dy)", "x\uFFFDy"},     // lone high surrogate
      {R"(x\ude00y)", "x\uFFFDy"},     // lone low surrogate
      {R"(\ud83d\u0041)", "\uFFFDA"},  // high then no low
      {R"(\ud83d\ud83d\ude00)", "\uFFFD\U0001F600"},
      {R"(\uZZZZrest)", "rest"},          // invalid: nothing, 4 consumed
      {R"(\u00)", std::string("\0", 1)},  // fewer at the end
      {R"(\u)", ""},
      {R"(\b\f\x)", R"(\b\f\x)"},  // other escapes stay
      {"end\\", "end"},            // trailing backslash dropped
      {R"(\u0000)", std::string("\0", 1)},
      {R"(\\u0041)", R"(\u0041)"},
      {R"(\é)", R"(\é)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape_json_string(c.input), c.expected) << c.input;
}

TEST(UnescapeJsonString, HostileInputs) {
  std::string many;
  for (int i = 0; i < 50000; ++i) many += "\\ud83d";
  const std::string out = unescape_json_string(many);
  EXPECT_TRUE(is_valid_utf8(out));
  // None of the high surrogates finds a low one, so each becomes U+FFFD, which is three bytes
  // long.
  EXPECT_EQ(out.size(), 50000u * 3);
  // 100000 of the backslashes form 50000 pairs, each giving one; the last stands alone and is
  // dropped.
  EXPECT_EQ(unescape_json_string(std::string(100001, '\\')), std::string(50000, '\\'));
}

TEST(UnescapeAddressEscapes, Table) {
  // The flags are separate bits joined with "|", so a caller picks which escapes are undone and
  // the others stay as written.
  constexpr unsigned kAll = kEscapedSlash | kSlashCode | kAmpersandCode | kPercentCode;
  // Rows need a third value besides text and result, the set of escapes, so Case does not fit.
  // Several rows use the same input with a different set to show that each flag acts alone.
  struct {
    std::string input;
    unsigned escapes;
    std::string expected;
  } cases[] = {
      {R"(https:\/\/a.example\/x?a=1\u0026b=2)", kAll, "https://a.example/x?a=1&b=2"},
      {R"(a\u002Fb\u002fc)", kAll, "a/b/c"},
      {R"(x\u0025y)", kAll, "x%y"},
      // only the chosen escapes
      {R"(a\/b\u002Fc\u0026d\u0025e)", kEscapedSlash, R"(a/b\u002Fc\u0026d\u0025e)"},
      {R"(a\/b\u002Fc\u0026d\u0025e)", kSlashCode, R"(a\/b/c\u0026d\u0025e)"},
      {R"(a\/b\u002Fc\u0026d\u0025e)", kAmpersandCode, R"(a\/b\u002Fc&d\u0025e)"},
      {R"(a\/b\u002Fc\u0026d\u0025e)", kPercentCode, R"(a\/b\u002Fc\u0026d%e)"},
      {R"(a\/b\u002Fc\u0026d\u0025e)", kEscapedSlash | kSlashCode | kAmpersandCode,
       R"(a/b/c&d\u0025e)"},
      {R"(a\/b\u002Fc\u0026d\u0025e)", 0, R"(a\/b\u002Fc\u0026d\u0025e)"},
      // other escapes and lone backslashes stay as written
      {R"(\"q\" \n \u0041 \u0027 \U0026)", kAll, R"(\"q\" \n \u0041 \u0027 \U0026)"},
      // "\\" is no escape of its own here: its second backslash may start one
      {R"(\\/)", kAll, R"(\/)"},
      {R"(\\u0026)", kAll, R"(\&)"},
      {R"(\u0026amp;)", kAll, "&amp;"},
      {R"(end\u002)", kAll, R"(end\u002)"},  // cut short
      {"end\\", kAll, "end\\"},
      {"", kAll, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unescape_address_escapes(c.input, c.escapes), c.expected) << c.input;
  }
}

TEST(UnescapeAddressEscapes, LongInputs) {
  std::string escaped;
  std::string plain;
  for (int i = 0; i < 50000; ++i) {
    escaped += "\\/\\u0026";
    plain += "/&";
  }
  EXPECT_EQ(unescape_address_escapes(escaped, kEscapedSlash | kAmpersandCode), plain);
  // No backslash is followed by a slash, so none is an escape and the text keeps its length.
  // unescape_json_string halves the same input.
  EXPECT_EQ(unescape_address_escapes(std::string(100001, '\\'), kEscapedSlash),
            std::string(100001, '\\'));
}

// The limit counts bytes, and a character that does not fit whole is left out. Here 18 + 61 = 79
// bytes come before the two-byte "é", and the cut falls in front of it. With a limit of 4 one
// three-byte "€" stays, and with 2 none does.
TEST(LogHelpers, LogAddressCutsAtACharacterBoundary) {
  const std::string url = "https://a.example/" + std::string(61, 'x') + "\u00e9tail";  // é at 79
  EXPECT_EQ(log_address(url), url.substr(0, 79));
  EXPECT_EQ(log_address("short"), "short");
  EXPECT_EQ(log_address("\u20ac\u20ac", 4), "\u20ac");
  EXPECT_EQ(log_address("\u20ac", 2), "");
  EXPECT_EQ(log_address("", 0), "");
}

// Quotes, backslashes and line breaks get short escapes; other control characters and invisible
// ones, such as U+200B and U+00A0, appear as their code in braces. Visible text beyond ASCII stays
// readable, and a broken byte becomes U+FFFD.
TEST(LogHelpers, DebugQuoted) {
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"l1\nl2\r\t", R"("l1\nl2\r\t")"},
      {std::string("\0", 1), R"("\0")"},
      {"\x1b[31m", R"("\u{1b}[31m")"},
      {"\x7f", R"("\u{7f}")"},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
      {"\u200b\u00a0", R"("\u{200b}\u{a0}")"},
      {"\u2028", R"("\u{2028}")"},
      {"\xff", "\"\uFFFD\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.input), c.expected) << c.input;
}

// Line breaks inside a message are written as escapes, U+2028 included, so that text from a page
// cannot start a log line of its own. The helper adds the closing newline itself.
TEST(LogHelpers, OneLinePerMessage) {
  testing::internal::CaptureStdout();
  log_out("[RH] two\nlines\r\tand \x1b esc \u2028 sep \u00e9");
  log_out("");
  const std::string out = testing::internal::GetCapturedStdout();
  // The second newline comes from the empty message, which still takes up a line.
  EXPECT_EQ(out, "[RH] two\\nlines\\r\\tand \\u{1b} esc \\u{2028} sep \u00e9\n\n");

  testing::internal::CaptureStderr();
  log_err(std::string("[RH] bad \xff byte", 15));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[RH] bad \uFFFD byte\n");
}

TEST(ScrapedPost, StatusTexts) {
  EXPECT_EQ(status_text(ScrapeStatus::Ok), "ok");
  EXPECT_EQ(status_text(ScrapeStatus::Private), "private");
  EXPECT_EQ(status_text(ScrapeStatus::NotFound), "not_found");
  EXPECT_EQ(status_text(ScrapeStatus::RateLimited), "rate_limited");
}

// The item walk as first written, with the item texts it gives.
std::vector<std::string> rss_items_reference(std::string_view feed) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos < feed.size()) {
    std::size_t start = feed.find("<item>", pos);
    if (start == std::string_view::npos) break;
    // Skips "<item>", six bytes, so that the item is just what lies between the markers.
    start += 6;
    const std::size_t end = feed.find("</item>", start);
    // No closing marker after this point means that none follows for later items either, so the
    // walk ends and the unfinished item is not given.
    if (end == std::string_view::npos) break;
    items.emplace_back(feed.substr(start, end - start));
    // Goes on behind "</item>", seven bytes. An opening marker inside an item is therefore part of
    // its text and starts no item of its own.
    pos = end + 7;
  }
  return items;
}

TEST(RssItems, WalkAgreesWithTheStepByStepReadingOnRandomFeeds) {
  const char* const fragments[] = {"<item>", "</item>", "<item", "item>",
                                   "</item", "<items>", "<",     ">",
                                   "/",      "x",       "\n",    "<title>t</title>"};
  RandomTexts random(8080);
  for (int round = 0; round < 20000; ++round) {
    const std::string feed = random.text(fragments, 40);
    std::vector<std::string> items;
    // The callback's result decides whether the walk goes on. The view is copied into a string so
    // that both lists can be compared.
    for_each_rss_item(feed, [&](std::string_view item) {
      items.emplace_back(item);
      return true;
    });
    ASSERT_EQ(items, rss_items_reference(feed)) << testing::PrintToString(feed);
    // Stopping early gives the first ones.
    std::vector<std::string> first;
    for_each_rss_item(feed, [&](std::string_view item) {
      first.emplace_back(item);
      // Asks for more until two items have been stored; the second call returns false and ends the
      // walk.
      return first.size() < 2;
    });
    // The full list is cut to the same two, or to fewer if the feed has no more.
    items.resize(std::min<std::size_t>(items.size(), 2));
    ASSERT_EQ(first, items);
  }
  // A huge feed of unclosed and broken markers stays linear and gives no item.
  std::string hostile;
  // Each "</ite" is followed by "<item>" or the end of the feed, so a closing marker never forms.
  // Searching for one again from each of the 200000 openings would be quadratic.
  for (int i = 0; i < 200000; ++i) hostile += "<item></ite";
  std::size_t count = 0;
  // Counts the item and returns true, so the walk would continue if there were any.
  for_each_rss_item(hostile, [&](std::string_view) { return ++count > 0; });
  EXPECT_EQ(count, 0u);
}

// The field readers combine the steps tested above: find the tag, decode its text, then trim it
// and take off a CDATA wrapper.
TEST(RssItems, FieldsReadWhereTheyStand) {
  const std::string item =
      "<title> A &amp; B </title><pubDate> Mon, 01 Jan 2024 10:00:00 +0100 </pubDate>"
      "<description>  <![CDATA[ <p>Body</p> ]]> </description><link>https://a</link>";
  EXPECT_EQ(rss_item_date(item), 1704099600);
  EXPECT_EQ(rss_item_unwrapped_text(item, "description"), "<p>Body</p>");
  EXPECT_EQ(rss_item_unwrapped_text(item, "title"), "A & B");
  EXPECT_EQ(rss_item_unwrapped_text(item, "link"), "https://a");
  // A missing tag gives an empty string here, while rss_item_date keeps the difference and gives
  // nothing.
  EXPECT_EQ(rss_item_unwrapped_text(item, "guid"), "");
  EXPECT_EQ(rss_item_date("<title>x</title>"), std::nullopt);
  EXPECT_EQ(rss_item_date("<pubDate>01 Jan 2024 10:00:00 GMT"), std::nullopt);  // never closed
  // References in a date are decoded before it is read.
  EXPECT_EQ(rss_item_date("<pubDate>Mon,&#32;01 Jan 2024 10:00:00&nbsp;GMT</pubDate>"), 1704103200);
}

// States what the two field readers must equal, in terms of the plain helpers. They may read the
// item without copying it, but their results have to stay the same.
TEST(RssItems, FieldsAgreeWithTheTagTextsOnRandomItems) {
  const char* const fragments[] = {"<pubDate>", "</pubDate>", "<title>", "</title>", "<![CDATA[",
                                   "]]>",       " ",          "\u00a0",  "Mon, ",    "01 Jan 2024 ",
                                   "10:00:00 ", "+0100",      "GMT",     "&amp;",    "&#32;",
                                   "&nbsp;",    "x",          "\xff",    "2024"};
  RandomTexts random(2468);
  for (int round = 0; round < 20000; ++round) {
    const std::string item = random.text(fragments, 16);
    const auto date = extract_tag_text(item, "pubDate");
    // A missing or unclosed tag and an unreadable date both come out as nothing.
    ASSERT_EQ(rss_item_date(item), date ? parse_rfc2822_date(*date) : std::nullopt)
        << testing::PrintToString(item);
    // Decoding comes before the wrapper is taken off, so the order of these two calls is part of
    // the expected result.
    ASSERT_EQ(rss_item_unwrapped_text(item, "title"),
              strip_cdata(extract_tag_text(item, "title").value_or("")))
        << testing::PrintToString(item);
  }
}

}  // namespace
}  // namespace rh::scrape
