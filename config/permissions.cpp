/*
 * Decides which commands a page may call and which addresses the main window may load, from the
 * window label, the page's origin and the capabilities in the context. Addresses are first split
 * into parts and hosts are then compared whole, never by suffix, while window labels, paths and
 * opener addresses go through the glob matcher. Plugin calls need a capability that admits the
 * origin and lists the command; app commands depend on the main window alone. ResolvedPermissions
 * works out the same answers once per origin, so a rule changed in the direct checks must change
 * there too.
 */
#include "config/permissions.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "common/utf8.h"

namespace rh::config {

// The whole text must match, not just a part. For "a*c" and "abcc", the star first stands for
// nothing, then takes "b"; the first "c" matches but text is left over, so the star grows to "bc"
// and the last "c" completes the match.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before literal characters, so it acts as a wildcard even where the text
    // itself has a star. It starts out matching nothing, and mark remembers where it began.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and the rest of the pattern is
      // retried. Earlier stars need no retry, since the latest one can absorb whatever they would
      // have.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string not_allowed_error(std::string_view full_name) {
  std::string out = "Command ";
  out.append(quoted_input(full_name)).append(" not allowed by ACL");
  return out;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // non-ASCII bytes would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

}  // namespace

// Browsers end the authority of an http(s) address at a backslash as at a slash
// ("https://evil.example\@www.facebook.com/" is a page of evil.example), so it ends here
// too; a reading that saw a different host than the browser would judge the wrong page.
UrlParts split_url(std::string_view url) {
  UrlParts parts;
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return parts;
  // A letter must come first, then digits, plus, minus and dot are accepted too. A relative
  // address such as "/a:b" fails at its slash, so its colon is not taken for the end of a scheme.
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 &&
               (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return parts;
  }
  parts.scheme = lower(url.substr(0, colon));
  const bool special = is_special_scheme(parts.scheme);
  const std::string_view delimiters = special ? "/\\?#" : "/?#";
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") {
    parts.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    return parts;
  }
  rest.remove_prefix(2);
  auto end = rest.find_first_of(delimiters);
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 address has colons of its own, so the port is sought only after the closing
  // bracket: "[::1]:80" gives host "[::1]" and port "80". Without a closing bracket the whole text
  // stays the host.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    std::string_view host =
        authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    if (close != std::string_view::npos && close + 1 < authority.size() &&
        authority[close + 1] == ':')
      parts.port = std::string(authority.substr(close + 2));
    authority = host;
  } else if (auto port = authority.find(':'); port != std::string_view::npos) {
    parts.port = std::string(authority.substr(port + 1));
    authority = authority.substr(0, port);
  }
  parts.host = lower(authority);
  if (end != std::string_view::npos) {
    std::string_view tail = rest.substr(end);
    parts.path = std::string(tail.substr(0, tail.find_first_of("?#")));
  }
  if (parts.path.empty()) parts.path.push_back('/');
  return parts;
}

namespace {

bool matches_remote(const Capability& cap, std::string_view url) {
  UrlParts parts = split_url(url);
  // Refused before the comparison, so a pattern whose host came out empty can't match an address
  // without one.
  if (parts.host.empty()) return false;
  return std::any_of(cap.remote.begin(), cap.remote.end(), [&](const RemotePattern& r) {
    return parts.scheme == r.scheme && parts.host == r.host && glob_match(r.path_glob, parts.path);
  });
}

bool covers_window(const Capability& cap, std::string_view label) {
  return std::any_of(cap.windows.begin(), cap.windows.end(),
                     [&](const std::string& w) { return glob_match(w, label); });
}

bool host_in(std::string_view host, std::initializer_list<const std::string*> hosts) {
  return std::any_of(hosts.begin(), hosts.end(), [&](const std::string* h) { return host == *h; });
}

bool is_network_host(const NetworkHosts& h, std::string_view host) {
  return host_in(host, {&h.facebook_www, &h.facebook_bare, &h.facebook_mobile, &h.instagram_www,
                        &h.instagram_bare, &h.youtube_www, &h.youtube_bare, &h.youtube_mobile});
}

}  // namespace

std::string url_host(std::string_view url) {
  return split_url(url).host;
}
std::string url_scheme(std::string_view url) {
  return split_url(url).scheme;
}

bool opener_allows(const OpenerScope& scope, std::string_view url) {
  auto hit = [&](const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& g) { return glob_match(g, url); });
  };
  // A deny match outweighs an allow match, and an address that matches neither list is refused.
  return !hit(scope.deny) && hit(scope.allow);
}

namespace {

// Local pages need the capability's local flag and remote pages one of its patterns; the window
// label has to match in both cases.
bool admits(const Capability& c, const CallOrigin& origin) {
  bool origin_ok = (origin.local && c.local) || (!origin.local && matches_remote(c, origin.url));
  return origin_ok && covers_window(c, origin.window);
}

// What a granted call still needs: open_url's "url" argument inside the opener's scope.
Status check_granted_arguments(const AppContext& ctx, std::string_view full_name,
                               const Json& args) {
  if (full_name == "plugin:opener|open_url") {
    const Json* url = nullptr;
    if (args.is_object()) {
      auto it = args.find("url");
      if (it != args.end()) url = &*it;
    }
    if (url && url->is_string() && !opener_allows(ctx.opener_scope, url->get<std::string>()))
      return err("Not allowed to open url " + quoted_input(url->get<std::string>()));
  }
  return {};
}

// Whether a main-window page that is not the app's own may reach "otvor_prihlasenie".
bool is_sign_in_page(const AppContext& ctx, std::string_view url) {
  // Hosts in the sign_in list are not accepted here, though main_window_may_load admits them: such
  // a page may be shown but can't call the command.
  UrlParts parts = split_url(url);
  return parts.scheme == "https" &&
         (is_network_host(ctx.hosts, parts.host) || parts.host == ctx.hosts.google_accounts);
}

constexpr std::string_view kSignInCommand = "otvor_prihlasenie";

}  // namespace

Status check_plugin_call(const AppContext& ctx, std::string_view full_name,
                         const CallOrigin& origin, const Json& args) {
  // One capability must both admit the origin and list the command; a grant in a capability that
  // doesn't admit the caller counts for nothing.
  bool granted = std::any_of(ctx.capabilities.begin(), ctx.capabilities.end(), [&](const auto& c) {
    return admits(c, origin) &&
           std::find(c.commands.begin(), c.commands.end(), full_name) != c.commands.end();
  });
  if (!granted) return err(not_allowed_error(full_name));
  return check_granted_arguments(ctx, full_name, args);
}

// Windows other than "main" get no app commands, even with a local page. A remote page in "main"
// can reach the sign-in command and no other.
Status check_app_command(const AppContext& ctx, std::string_view name, const CallOrigin& origin) {
  if (origin.window == "main") {
    if (origin.local) return {};
    if (name == kSignInCommand && is_sign_in_page(ctx, origin.url)) return {};
  }
  return err(not_allowed_error(name));
}

ResolvedPermissions::ResolvedPermissions(const AppContext& ctx, const CallOrigin& origin)
    : ctx_(ctx), local_(origin.local) {
  for (const Capability& c : ctx.capabilities) {
    if (!admits(c, origin)) continue;
    granted_.insert(granted_.end(), c.commands.begin(), c.commands.end());
  }
  // Sorting comes first because std::unique drops only adjacent duplicates, and the binary search
  // in check_plugin_call needs the order as well.
  std::sort(granted_.begin(), granted_.end());
  granted_.erase(std::unique(granted_.begin(), granted_.end()), granted_.end());
  if (origin.window == "main") {
    // The two flags exclude each other: a local page gets the whole set of app commands, a remote
    // one at most the sign-in command.
    all_app_commands_ = origin.local;
    sign_in_command_ = !origin.local && is_sign_in_page(ctx, origin.url);
  }
}

// The name is looked up in the prepared list, but the arguments differ per call and are checked
// each time.
Status ResolvedPermissions::check_plugin_call(std::string_view full_name, const Json& args) const {
  if (!std::binary_search(granted_.begin(), granted_.end(), full_name))
    return err(not_allowed_error(full_name));
  return check_granted_arguments(ctx_, full_name, args);
}

Status ResolvedPermissions::check_app_command(std::string_view name) const {
  if (all_app_commands_ || (sign_in_command_ && name == kSignInCommand)) return {};
  return err(not_allowed_error(name));
}

bool is_network_page(const AppContext& ctx, std::string_view url) {
  UrlParts parts = split_url(url);
  return parts.scheme == "https" && is_network_host(ctx.hosts, parts.host);
}

// Local pages pass without parsing. Others need https and an exact host from the networks, the
// Google accounts site or the sign_in list, so a redirect through a host outside these is refused.
bool main_window_may_load(const AppContext& ctx, std::string_view url, bool local) {
  if (local) return true;
  UrlParts parts = split_url(url);
  if (parts.scheme != "https" || parts.host.empty()) return false;
  const NetworkHosts& h = ctx.hosts;
  return is_network_host(h, parts.host) || parts.host == h.google_accounts ||
         std::find(h.sign_in.begin(), h.sign_in.end(), parts.host) != h.sign_in.end();
}

}  // namespace rh::config
