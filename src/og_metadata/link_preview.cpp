/*
 * Gives posts that lack a picture or have hardly any text a picture address and a text taken from
 * the page they link to. enrich_link_previews picks the link of a post, drops addresses that
 * should_skip_preview_url rules out, then asks the cache and, on a miss, fetch_preview, whose page
 * goes through read_link_preview and parse_og_meta. The HTML is searched as plain text for meta
 * markers; no document tree is built. The cache is shared by the whole process behind one mutex,
 * which is held during a look-up or a store but not during a fetch or a pause.
 */
#include "og_metadata/link_preview.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "scrape/client/http_client.h"
#include "scrape/log.h"
#include "scrape/text/unicode.h"

namespace rh::og {

using scrape::log_address;
using scrape::log_out;

namespace {

constexpr std::string_view kPreviewUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.6 Safari/605.1.15";
// A post whose text without its links has fewer characters than this counts as junk and may have
// its body replaced.
constexpr std::size_t kJunkBelowChars = 40;
constexpr std::size_t kMinLinkBytes = 13;
constexpr std::size_t kBodyLogChars = 80;

// --- The cache ------------------------------------------------------------------------

struct PreviewCache {
  // Guards both containers. They hold the same addresses, each once in order, so an insert or an
  // eviction has to change both under one lock.
  std::mutex mu;
  std::map<std::string, LinkPreview> entries;
  std::deque<std::string> order;  // addresses in order of first store
};

// A function-local static is initialised thread-safely, so concurrent first calls get the same
// object.
PreviewCache& cache() {
  static PreviewCache* c = new PreviewCache();  // lives for the process, never destroyed
  return *c;
}

// --- Post fields ----------------------------------------------------------------------

std::string text_field(const scrape::ScrapedPost& post, const char* key) {
  // A member that is missing, null or not a string reads as empty, so callers need no check of
  // their own for a null imageUrl.
  if (!post.is_object()) return {};
  auto it = post.find(key);
  if (it == post.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool is_link_end(char32_t c) {
  return scrape::is_white_space(c) || c == U'"' || c == U'\'' || c == U')' || c == U'<' ||
         c == U'>';
}

// The byte after the run that starts at `start` (an "https://").
std::size_t link_run_end(std::string_view text, std::size_t start) {
  // Steps by code points, so white space outside ASCII ends the link too. i moves only past
  // accepted code points, which leaves the result on the terminator or at the end of the text.
  std::size_t i = start;
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = scrape::next_code_point(text, next);
    if (is_link_end(c)) break;
    i = next;
  }
  return i;
}

bool is_http_address(std::string_view address) {
  std::string head(address.substr(0, 8));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// The header value lower-cased when all its bytes are visible ASCII or tabs; else empty.
std::string clean_content_type(std::string_view value) {
  // fetch_preview takes an empty result as no declared type and goes on to read the page.
  std::string out;
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return {};
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // from must not be empty, or pos would never advance. Inserted text is not scanned again within
  // one call.
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

std::string decode_meta_references(std::string value) {
  static constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
      {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
      {"&#39;", "'"}, {"&apos;", "'"}, {"&#x2F;", "/"}, {"&#xA;", "\n"},
  };
  // Whole-value passes in table order. The ampersand comes first, so a reference it uncovers is
  // decoded by a later pass; moving that entry changes results.
  for (const auto& [from, to] : kReferences) replace_all(value, from, to);
  return value;
}

// The value of content="..." (or content='...') inside a tag.
std::optional<std::string> content_attribute(std::string_view tag) {
  // Double quotes are tried over the whole tag before single ones, and the value ends at the same
  // kind of quote, so content="It's" keeps its apostrophe. A value with no closing quote is passed
  // over.
  for (char quote : {'"', '\''}) {
    std::string marker = std::string("content=") + quote;
    std::size_t at = tag.find(marker);
    if (at == std::string_view::npos) continue;
    std::size_t start = at + marker.size();
    std::size_t end = tag.find(quote, start);
    if (end == std::string_view::npos) continue;
    return std::string(tag.substr(start, end - start));
  }
  return std::nullopt;
}

std::optional<std::string> first_of(std::string_view html, std::string_view a, std::string_view b) {
  if (auto v = parse_og_meta(html, a)) return v;
  return parse_og_meta(html, b);
}

std::string some_or_none(const std::optional<std::string>& value) {
  return value ? "Some(" + scrape::debug_quoted(*value) + ")" : std::string("None");
}

const char* flag(bool b) {
  return b ? "true" : "false";
}

// Fetches and reads one page; nothing (logged) when the page cannot be read.
std::optional<LinkPreview> fetch_preview(const std::string& link,
                                         const scrape::ScrapeSettings& settings) {
  scrape::HttpClientOptions options;
  options.user_agent = std::string(kPreviewUserAgent);
  options.max_redirects = settings.preview_max_redirects;
  options.timeout_ms = settings.preview_timeout_ms;
  options.max_body_bytes = settings.max_body_bytes;
  // The link comes from a post, so the guard covers the first host as well, unlike in
  // scrape_client_options.
  options.block_private_addresses = settings.block_private_addresses;
  options.extra_ca_file = settings.extra_ca_file;
  scrape::HttpClient client(std::move(options));
  std::string shown(log_address(link));
  // A client whose setup failed needs no check before this: get returns the setup error like any
  // other failure.
  auto response = client.get(link, scrape::browser_page_headers());
  if (!response) {
    log_out("[RH OG] timeout/failed " + shown + ": " + response.error());
    return std::nullopt;
  }
  std::string type = clean_content_type(response->content_type);
  if (!type.empty() && type.find("text/html") == std::string::npos) {
    log_out("[RH OG] timeout/failed " + shown + " (non-HTML: " + type + ")");
    return std::nullopt;
  }
  LinkPreview preview = read_link_preview(scrape::to_valid_utf8(response->body));
  log_out("[RH OG] fetch " + shown + " → image=" + flag(preview.image.has_value()) +
          ", title=" + flag(preview.title.has_value()));
  return preview;
}

}  // namespace

// --- Public helpers -------------------------------------------------------------------

std::optional<std::string> find_body_link(std::string_view body) {
  std::size_t start = body.find("https://");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view run = body.substr(start, link_run_end(body, start) - start);
  while (!run.empty() && std::string_view("),.:;").find(run.back()) != std::string_view::npos)
    run.remove_suffix(1);
  if (run.size() < kMinLinkBytes) return std::nullopt;
  return std::string(run);
}

std::size_t stripped_length(std::string_view body) {
  std::string rest;
  std::size_t pos = 0;
  while (true) {
    std::size_t start = body.find("https://", pos);
    if (start == std::string_view::npos) break;
    rest.append(body.substr(pos, start - pos));
    pos = link_run_end(body, start);
  }
  rest.append(body.substr(pos));
  return scrape::char_count(scrape::trim_white_space(rest));
}

bool should_skip_preview_url(std::string_view address, const scrape::ScrapeSettings& settings) {
  // The markers are compared as they are stored, so they have to be in lower case to match.
  std::string lower = scrape::to_lower_full(address);
  for (const std::string& marker : settings.preview_skip_markers)
    if (!marker.empty() && lower.find(marker) != std::string::npos) return true;
  // Cuts off the query; without a '?' find gives npos and the whole address stays. An address
  // ending in /A.JPG?w=1 is tested as /a.jpg and skipped.
  std::string_view path = std::string_view(lower).substr(0, lower.find('?'));
  static constexpr std::string_view kExtensions[] = {"jpg", "jpeg", "png", "gif", "webp",
                                                     "svg", "pdf",  "mp4", "mp3", "mov"};
  for (std::string_view ext : kExtensions) {
    // The size test comes first so that the byte before the extension exists. A path ending in
    // /jpg, without the dot, does not count.
    if (path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext &&
        path[path.size() - ext.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<std::string> parse_og_meta(std::string_view html, std::string_view key) {
  // The closing quote is part of the marker, so the key og:image does not match og:image:width.
  const std::string markers[] = {
      "property=\"" + std::string(key) + "\"", "name=\"" + std::string(key) + "\"",
      "property='" + std::string(key) + "'", "name='" + std::string(key) + "'"};
  for (const std::string& marker : markers) {
    std::size_t at = html.find(marker);
    if (at == std::string_view::npos) continue;
    // Going back to '<' lets content stand before or after the property in the tag. Without a '<'
    // the search starts at the marker; without a '>' it runs to the end of the page.
    std::size_t lt = html.rfind('<', at);
    std::size_t start = lt == std::string_view::npos ? at : lt;
    std::size_t gt = html.find('>', at);
    std::size_t end = gt == std::string_view::npos ? html.size() : gt;
    // A tag without a content value does not end the search: the next spelling of the marker is
    // tried.
    if (auto value = content_attribute(html.substr(start, end - start)))
      return decode_meta_references(std::move(*value));
  }
  return std::nullopt;
}

LinkPreview read_link_preview(std::string_view html) {
  LinkPreview preview;
  for (const char* key : {"og:image", "twitter:image"}) {
    auto image = parse_og_meta(html, key);
    // twitter:image gets its turn when og:image is missing or is not an http(s) address, for
    // example a relative path.
    if (image && is_http_address(*image)) {
      preview.image = std::move(image);
      break;
    }
  }
  // A tag with empty content counts as found, so the Twitter title is not consulted then.
  preview.title = first_of(html, "og:title", "twitter:title");
  preview.description = first_of(html, "og:description", "twitter:description");
  return preview;
}

std::optional<LinkPreview> preview_cache_lookup(const std::string& address) {
  PreviewCache& c = cache();
  std::lock_guard lock(c.mu);
  auto it = c.entries.find(address);
  if (it == c.entries.end()) return std::nullopt;
  // The copy is made while the lock is held, so the caller can keep it after another thread evicts
  // the entry.
  return it->second;
}

void preview_cache_store(const std::string& address, LinkPreview preview, std::size_t max_entries) {
  // A limit of zero turns storing off.
  if (max_entries == 0) return;
  PreviewCache& c = cache();
  std::lock_guard lock(c.mu);
  if (auto it = c.entries.find(address); it != c.entries.end()) {
    // A known address keeps its place in the order, so refreshing it does not put off its
    // eviction.
    it->second = std::move(preview);
    return;
  }
  // A loop, since the limit may be lower than at an earlier call. With a limit of 2 and a, b
  // stored, adding c removes a.
  while (c.entries.size() >= max_entries && !c.order.empty()) {
    c.entries.erase(c.order.front());
    c.order.pop_front();
  }
  c.entries.emplace(address, std::move(preview));
  c.order.push_back(address);
}

std::size_t preview_cache_size() {
  PreviewCache& c = cache();
  std::lock_guard lock(c.mu);
  return c.entries.size();
}

void preview_cache_clear() {
  PreviewCache& c = cache();
  std::lock_guard lock(c.mu);
  c.entries.clear();
  c.order.clear();
}

// --- The step -------------------------------------------------------------------------

void enrich_link_previews(std::vector<scrape::ScrapedPost>& posts,
                          const scrape::ScrapeSettings& settings) {
  // Pictures handed out during this call; a later post whose page names the same picture gets
  // none.
  std::set<std::string> images_given;
  bool first_lookup = true;
  for (std::size_t index = 0; index < posts.size(); ++index) {
    scrape::ScrapedPost& post = posts[index];
    std::string body = scrape::to_valid_utf8(text_field(post, "body"));
    std::string external = text_field(post, "externalUrl");
    // An explicit externalUrl wins over a link in the text.
    std::optional<std::string> link =
        !external.empty() ? std::optional<std::string>(external) : find_body_link(body);
    bool has_image = !text_field(post, "imageUrl").empty();
    std::size_t stripped = stripped_length(body);
    bool junk = stripped < kJunkBelowChars;
    bool skip = link && should_skip_preview_url(*link, settings);
    // Logged before the filter below, so the log also shows why a post was passed over.
    scrape::log_err(
        "[RH OG DEBUG] post #" + std::to_string(index) + " has_image=" + flag(has_image) +
        " body_is_junk=" + flag(junk) + " stripped_len=" + std::to_string(stripped) +
        " skip_url=" + flag(skip) + " extracted_url=" + some_or_none(link) +
        " body_first_80=" + scrape::debug_quoted(scrape::first_chars(body, kBodyLogChars)));
    // A picture with enough text needs nothing more; a picture with a junk body still goes on for
    // the text.
    if (!link || skip || (has_image && !junk)) continue;

    // Waits before every look-up but the first. Posts passed over above cost no pause; cache hits
    // do.
    if (!first_lookup)
      std::this_thread::sleep_for(std::chrono::milliseconds(settings.preview_pause_ms));
    first_lookup = false;

    std::optional<LinkPreview> preview = preview_cache_lookup(*link);
    if (preview) {
      log_out("[RH OG] cache hit " + std::string(log_address(*link)));
    } else {
      preview = fetch_preview(*link, settings);
      // A failed fetch is not stored, so a later post or call tries the address again. A page read
      // without finding metadata is stored as an empty preview.
      if (!preview) continue;
      preview_cache_store(*link, *preview, settings.preview_cache_max_entries);
    }
    if (!post.is_object()) continue;
    // insert has to stay last in the condition, so that a picture is recorded as given only when
    // this post really receives it.
    if (preview->image && !has_image && images_given.insert(*preview->image).second)
      post["imageUrl"] = *preview->image;
    // With neither title nor description the short body stays as it was.
    if (junk) {
      if (preview->title)
        post["body"] = *preview->title;
      else if (preview->description)
        post["body"] = *preview->description;
    }
  }
}

}  // namespace rh::og
