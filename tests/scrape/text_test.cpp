// Text helpers of the scrapers: references, RSS pieces, HTML to text, dates, meta tags and
// JSON string bodies, with hostile inputs.
#include "scrape/text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/utf8.h"
#include "scrape/log.h"
#include "scrape/scraped_post.h"
#include "scrape/text/unicode.h"

namespace rh::scrape {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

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

TEST(DecodeHtmlEntities, HostileInputsStayLinearAndValid) {
  const std::string amps(200000, '&');
  EXPECT_EQ(decode_html_entities(amps), amps);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "&amp;";
  EXPECT_EQ(decode_html_entities(many), std::string(100000, '&'));
  EXPECT_TRUE(is_valid_utf8(decode_html_entities("&#xDFFF;&#1114112;&#0;")));
}

TEST(ExtractTagText, Table) {
  EXPECT_EQ(extract_tag_text("<item><title>A &amp; B</title></item>", "title"), "A & B");
  EXPECT_EQ(extract_tag_text("<title> spaced </title>", "title"), " spaced ");
  EXPECT_EQ(extract_tag_text("<title></title>", "title"), "");
  EXPECT_EQ(extract_tag_text("<title>one</title><title>two</title>", "title"), "one");
  EXPECT_EQ(extract_tag_text("<title lang=\"en\">x</title>", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("<title>never closed", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("</title>x<title>", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("", "title"), std::nullopt);
  EXPECT_EQ(extract_tag_text("<media:title>m</media:title>", "media:title"), "m");
}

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

TEST(FindItunesImage, Table) {
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="https://a.example/x.jpg?a=1&amp;b=2"/>)"),
            "https://a.example/x.jpg?a=1&b=2");
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="/relative.jpg"/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<itunes:image href="https://unclosed)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<itunes:image/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(R"(<image href="https://a.example/x.jpg"/>)"), std::nullopt);
  EXPECT_EQ(find_itunes_image(""), std::nullopt);
}

TEST(FeedImageUrl, Table) {
  const std::string feed =
      "<channel><image><url> https://a.example/art.png </url></image></channel>";
  EXPECT_EQ(feed_image_url(std::string("https://first"), feed), "https://first");
  EXPECT_EQ(feed_image_url(std::nullopt, feed), "https://a.example/art.png");
  EXPECT_EQ(feed_image_url(std::nullopt, "<url>https://x</url><image>none</image>"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, "<image><url>ftp://x</url></image>"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, "<image><url>https://x"), std::nullopt);
  EXPECT_EQ(feed_image_url(std::nullopt, ""), std::nullopt);
}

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
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<div>";
  nested += "deep";
  for (int i = 0; i < 100000; ++i) nested += "</div>";
  EXPECT_EQ(html_to_text(nested), "deep");
}

// The reading html_to_text must give, written the slow and obvious way: tags and runs of
// white space collapsed to one space, the ends trimmed, then references decoded.
std::string html_to_text_reference(std::string_view text) {
  std::string out;
  bool last_space = false;
  const auto space = [&] {
    if (!last_space) out.push_back(' ');
    last_space = true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      if (!out.empty()) space();
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c)) {
      space();
    } else {
      if (c == 0xFFFD && i - start == 1) {
        append_code_point(out, c);
      } else {
        out.append(text.substr(start, i - start));
      }
      last_space = false;
    }
  }
  return decode_html_entities(trim_white_space(out));
}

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

struct DateCase {
  std::string input;
  std::optional<std::int64_t> expected;
};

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

TEST(ParseRfc2822Date, NeverPastYear9999) {
  // Huge day counts and offsets within 64 bits must not overflow or produce later years.
  for (const char* day : {"9223372036854775807", "-9223372036854775808", "3000000", "-3000000"}) {
    const auto got = parse_rfc2822_date(std::string(day) + " Jan 2024 00:00:00 GMT");
    if (got) {
      EXPECT_GE(*got, 0);
      EXPECT_LT(*got, 253402300800);
    }
  }
  EXPECT_EQ(parse_rfc2822_date("3000000 Jan 2024 00:00:00 GMT"), std::nullopt);
  EXPECT_TRUE(parse_rfc2822_date("-2000 Jan 2024 00:00:00 GMT").has_value());
}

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
  for (std::uint64_t s = 0; s < 253402300800ULL; s += 86400ULL * 365 * 7 + 12345) {
    const std::string iso = format_iso_utc(s);
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string rfc = iso.substr(8, 2) + " " + kMonths[std::stoi(iso.substr(5, 2)) - 1] +
                            " " + iso.substr(0, 4) + " " + iso.substr(11, 8) + " GMT";
    EXPECT_EQ(parse_rfc2822_date(rfc), static_cast<std::int64_t>(s)) << rfc;
  }
}

TEST(NowIsoUtc, HasTheFixedShape) {
  const std::string now = now_iso_utc();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_EQ(now.substr(19), ".000Z");
  EXPECT_GE(now.substr(0, 4), "2024");
}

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
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="  spaced  ">)", "k"), "  spaced  ");
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="">)", "k"), "");
}

TEST(FindMetaContent, HostileInputs) {
  EXPECT_EQ(find_meta_content("", "k"), std::nullopt);
  EXPECT_EQ(find_meta_content(R"(property="k" content="no tag start")", "k"), std::nullopt);
  EXPECT_EQ(find_meta_content(R"(<meta property="k" content="unterminated)", "k"), std::nullopt);
  std::string big(1000000, '<');
  big += R"(meta property="k" content="v">)";
  EXPECT_EQ(find_meta_content(big, "k"), "v");
  std::string quotes(1000000, '"');
  EXPECT_EQ(find_meta_content("<meta property=\"k\" " + quotes, "k"), std::nullopt);
}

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
  EXPECT_EQ(out.size(), 50000u * 3);
  EXPECT_EQ(unescape_json_string(std::string(100001, '\\')), std::string(50000, '\\'));
}

TEST(UnescapeAddressEscapes, Table) {
  constexpr unsigned kAll = kEscapedSlash | kSlashCode | kAmpersandCode | kPercentCode;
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
  EXPECT_EQ(unescape_address_escapes(std::string(100001, '\\'), kEscapedSlash),
            std::string(100001, '\\'));
}

TEST(LogHelpers, LogAddressCutsAtACharacterBoundary) {
  const std::string url = "https://a.example/" + std::string(61, 'x') + "\u00e9tail";  // é at 79
  EXPECT_EQ(log_address(url), url.substr(0, 79));
  EXPECT_EQ(log_address("short"), "short");
  EXPECT_EQ(log_address("\u20ac\u20ac", 4), "\u20ac");
  EXPECT_EQ(log_address("\u20ac", 2), "");
  EXPECT_EQ(log_address("", 0), "");
}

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

TEST(LogHelpers, OneLinePerMessage) {
  testing::internal::CaptureStdout();
  log_out("[RH] two\nlines\r\tand \x1b esc \u2028 sep \u00e9");
  log_out("");
  const std::string out = testing::internal::GetCapturedStdout();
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

}  // namespace
}  // namespace rh::scrape
