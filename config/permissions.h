// Resolution of a page's call against the permission sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "config/app_config.h"

namespace rh::config {

// Where a call came from, as the shell saw it.
struct CallOrigin {
  std::string window;  // label
  std::string url;     // the page's address
  bool local = false;  // one of the application's own embedded pages
};

// "*" matches any run of characters (also none); everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The text a refused call gets: "Command <name> not allowed by ACL".
std::string not_allowed_error(std::string_view full_name);

// A shell or plugin command ("plugin:<group>|<command>"): allowed when some set grants it
// to the calling window's label for the calling page's origin; open_url also needs its
// "url" argument inside the opener's scope.
Status check_plugin_call(const AppContext& ctx, std::string_view full_name,
                         const CallOrigin& origin, const Json& args);

// The system's own commands serve the application's own pages in the window "main";
// "otvor_prihlasenie" also serves the networks' https pages there.
Status check_app_command(const AppContext& ctx, std::string_view name, const CallOrigin& origin);

bool opener_allows(const OpenerScope& scope, std::string_view url);

// The permission sets resolved once for one calling document. Its window and address are
// fixed for its life, so which sets admit it is decided here, and each call only looks its
// command up. Answers every call exactly as check_plugin_call and check_app_command do for
// the same origin. Keeps a reference to `ctx`, which must outlive it and not change.
class ResolvedPermissions {
 public:
  ResolvedPermissions(const AppContext& ctx, const CallOrigin& origin);

  bool local() const { return local_; }
  Status check_plugin_call(std::string_view full_name, const Json& args) const;
  Status check_app_command(std::string_view name) const;

 private:
  const AppContext& ctx_;
  bool local_;
  bool all_app_commands_ = false;          // the app's own page in "main"
  bool sign_in_command_ = false;           // a network's or Google's https page in "main"
  std::vector<std::string_view> granted_;  // sorted, into ctx_'s permission sets
};

// An address split without any decoding: scheme and host lower-cased, userinfo dropped, the
// port as written (empty when none), the path without query and fragment ("/" when empty
// after an authority).
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};
UrlParts split_url(std::string_view url);

// Host of an absolute URL, lower-cased; empty when it has none. Scheme likewise.
std::string url_host(std::string_view url);
std::string url_scheme(std::string_view url);

// An https page of one of the three networks' hosts: the only pages that the login page
// scripts are evaluated in, and the only remote pages that reach "otvor_prihlasenie".
bool is_network_page(const AppContext& ctx, std::string_view url);

// The main window's navigation policy: only the application's own pages (`local`) and the
// https pages of the networks' hosts, Google's sign-in page and the sign-in hosts load in it.
bool main_window_may_load(const AppContext& ctx, std::string_view url, bool local);

}  // namespace rh::config
