// Substring search for the marker-based scrapers: pages run to many megabytes and markers
// are searched once per page, so every search is a forward scan at memchr speed.
#pragma once

#include <cstddef>
#include <string_view>

namespace rh::scrape {

// A needle prepared once: the scan looks for its rarest bytes (as bytes go in HTML and JSON
// pages) at their offsets, three of them for needles of three bytes or more, and compares
// the whole needle only where all match.
class Needle {
 public:
  constexpr Needle() = default;
  explicit Needle(std::string_view text);

  std::string_view text() const { return text_; }
  std::size_t size() const { return text_.size(); }

  // The first occurrence that starts at or after `from` and ends at or before `to`
  // (clamped to the haystack), or npos. An empty needle is found at `from`.
  std::size_t find_in(std::string_view haystack, std::size_t from = 0,
                      std::size_t to = std::string_view::npos) const;
  // Up to `capacity` occurrences in order (each starting at or after `from`, ending at or
  // before `to`), written to `out`; their number. `resume` gets where a further call goes
  // on: past the last start tested, so occurrences may overlap. A needle found thousands of
  // times in a page is listed in batches instead of one search per occurrence.
  std::size_t find_many(std::string_view haystack, std::size_t from, std::size_t to,
                        std::size_t* out, std::size_t capacity, std::size_t& resume) const;
  // The last occurrence that starts at or after `from` and ends at or before `to`, or npos.
  std::size_t rfind_in(std::string_view haystack, std::size_t from, std::size_t to) const;

 private:
  std::string_view text_;
  std::size_t rare_ = 0;  // offsets of the bytes the scan looks for
  std::size_t second_ = 0;
  std::size_t third_ = 0;
  bool common_pair_ = false;  // both bytes of the pair are common in markup: test all three
};

// One-off forms of the above.
std::size_t find_bytes(std::string_view haystack, std::string_view needle, std::size_t from = 0,
                       std::size_t to = std::string_view::npos);
bool contains_bytes(std::string_view haystack, std::string_view needle);

}  // namespace rh::scrape
