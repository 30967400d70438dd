// The built-in application configuration: identity, the declared window, the deep-link
// scheme and the permission sets of the windows.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace rh::config {

struct AppIdentity {
  std::string product_name;  // "RavloHub"
  std::string version;       // "0.1.41"
  std::string identifier;    // "com.ravlohub.app"
  std::string package_name;
  std::string description;
  std::string short_name;
};

struct WindowConfig {
  std::string label;
  std::string page;  // file of the embedded interface
  std::string title;
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
};

// A remote page pattern of a permission set: https scheme, one host, any path.
struct RemotePattern {
  std::string scheme;
  std::string host;
  std::string path_glob;
};

// One permission set: the windows it covers (globs where "*" matches any run of
// characters), the origins it admits and the full command names it grants
// ("plugin:<group>|<command>").
struct Capability {
  std::string id;
  std::vector<std::string> windows;
  bool local = true;
  std::vector<RemotePattern> remote;
  std::vector<std::string> commands;
};

// URL patterns the link opener may open ("*" matches any run of characters).
struct OpenerScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A plugin's permission manifest: permission id -> commands it allows / denies, and its
// permission sets.
struct PermissionEntry {
  std::string id;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};
struct PermissionManifest {
  std::vector<PermissionEntry> permissions;
  std::map<std::string, std::vector<std::string>> sets;  // set id -> permission ids, in order
};

// Where the networks' sites are: settings (the file named by RAVLOHUB_SETTINGS), so tests
// can point them at fixtures. Base addresses are scheme and host (and a port, if any), no
// trailing slash; domains are bare host names.
struct NetworkSites {
  std::string facebook_web = "https://www.facebook.com";        // facebookWeb
  std::string facebook_domain = "facebook.com";                 // facebookDomain
  std::string instagram_web = "https://www.instagram.com";      // instagramWeb
  std::string instagram_domain = "instagram.com";               // instagramDomain
  std::string youtube_web = "https://www.youtube.com";          // youtubeWeb
  std::string youtube_domain = "youtube.com";                   // youtubeDomain
  std::string google_accounts = "https://accounts.google.com";  // googleAccounts
  // Hosts a sign-in passes through on its way back to a network (signInHosts).
  std::vector<std::string> sign_in_hosts = {"accounts.youtube.com", "consent.youtube.com",
                                            "consent.google.com"};
  // Where the interface's development server runs (interfaceDevServer).
  std::string interface_dev_server = "http://localhost:1420";
  // An extra CA file trusted beside the system's (extraCaFile; shared with the scrapers).
  std::string extra_ca_file;
};

// Hosts that the permission sets, the system's own command checks and the main window's
// navigation policy name, taken from the sites.
struct NetworkHosts {
  std::string facebook_www = "www.facebook.com";
  std::string facebook_bare = "facebook.com";
  std::string facebook_mobile = "m.facebook.com";
  std::string instagram_www = "www.instagram.com";
  std::string instagram_bare = "instagram.com";
  // The scheme of Instagram's configured site, whose pages the scraper's hidden window opens.
  std::string instagram_scheme = "https";
  std::string youtube_www = "www.youtube.com";
  std::string youtube_bare = "youtube.com";
  std::string youtube_mobile = "m.youtube.com";
  std::string google_accounts = "accounts.google.com";
  std::vector<std::string> sign_in = {"accounts.youtube.com", "consent.youtube.com",
                                      "consent.google.com"};
};

struct EmbeddedFile {
  std::string_view path;  // "index.html", "assets/index-abc.js"
  std::string_view mime;
  std::string_view bytes;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  std::vector<std::string> deep_link_schemes;
  std::vector<Capability> capabilities;
  OpenerScope opener_scope;
  std::map<std::string, PermissionManifest> plugin_manifests;
  NetworkSites sites;
  NetworkHosts hosts;
  std::span<const EmbeddedFile> assets;
};

// Builds the whole context. Large; start-up runs it on a thread with a big stack.
Result<AppContext> create_app_context();

// The pieces it is built from, for tests and tools.
AppIdentity app_identity();
std::vector<Capability> permission_sets(const NetworkHosts& hosts,
                                        const std::map<std::string, PermissionManifest>& plugins);
OpenerScope opener_scope();
NetworkHosts network_hosts(const NetworkSites& sites);

}  // namespace rh::config
