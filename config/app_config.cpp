/*
 * Assembles the fixed application context that start-up and the permission checks work from. Site
 * settings are read first, host names are derived from them, and the capabilities are then built
 * from those hosts and the plugin manifests, so the order in create_app_context matters. Granted
 * commands are stored as full names such as "plugin:window|create", which the checks compare as
 * whole strings. The only failure reported here is an empty set of interface files.
 */
#include "config/app_config.h"

#include <initializer_list>

#include "config/embedded_files.h"
#include "config/permissions.h"
#include "config/site_settings.h"
#include "plugins/ad-slots/src/permissions.h"

namespace rh::config {

// The values fill AppIdentity by position, and all six are strings, so a swapped pair would still
// compile.
AppIdentity app_identity() {
  return {"RavloHub", "0.1.41", "com.ravlohub.app", "RavloHub", "Rhovex", "rhovex"};
}

namespace {

// Appends one full name per command: group "event" with command "listen" becomes
// "plugin:event|listen". Existing entries are neither removed nor checked for duplicates.
void add(std::vector<std::string>& out, std::string_view group,
         std::initializer_list<std::string_view> commands) {
  for (std::string_view c : commands) {
    std::string name = "plugin:";
    name.append(group).append("|").append(c);
    out.push_back(std::move(name));
  }
}

// The shell's default grants, shared by every window.
std::vector<std::string> shell_default_commands() {
  std::vector<std::string> out;
  add(out, "app",
      {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
       "remove_listener", "supports_multiple_windows"});
  add(out, "event", {"listen", "unlisten", "emit", "emit_to"});
  add(out, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  add(out, "menu",
      {"new",
       "create_default",
       "append",
       "prepend",
       "insert",
       "remove",
       "remove_at",
       "items",
       "get",
       "popup",
       "text",
       "set_text",
       "is_enabled",
       "set_enabled",
       "set_accelerator",
       "set_as_app_menu",
       "set_as_help_menu_for_nsapp",
       "set_as_window_menu",
       "set_as_windows_menu_for_nsapp",
       "is_checked",
       "set_checked",
       "set_icon"});
  add(out, "path",
      {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
       "is_absolute"});
  add(out, "resources", {"close"});
  add(out, "tray",
      {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
       "set_title", "set_tooltip", "set_visible"});
  add(out, "webview",
      {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  add(out, "window",
      {"get_all_windows",
       "scale_factor",
       "inner_position",
       "outer_position",
       "inner_size",
       "outer_size",
       "is_fullscreen",
       "is_minimized",
       "is_maximized",
       "is_focused",
       "is_decorated",
       "is_resizable",
       "is_maximizable",
       "is_minimizable",
       "is_closable",
       "is_visible",
       "is_enabled",
       "is_always_on_top",
       "title",
       "current_monitor",
       "primary_monitor",
       "monitor_from_point",
       "available_monitors",
       "cursor_position",
       "theme",
       "activity_name",
       "scene_identifier",
       "internal_toggle_maximize"});
  return out;
}

// Commands a plugin's permission set allows, by the plugin's manifest.
std::vector<std::string> commands_of_set(std::string_view plugin, const PermissionManifest& m,
                                         const std::string& set) {
  std::vector<std::string> out;
  // Resolves in two steps, from set to permission ids and from id to the entries that carry it. An
  // unknown set yields an empty list, and an id without an entry adds nothing, so neither stops
  // start-up.
  auto it = m.sets.find(set);
  if (it == m.sets.end()) return out;
  for (const std::string& permission : it->second)
    for (const PermissionEntry& entry : m.permissions)
      if (entry.id == permission)
        for (const std::string& c : entry.allow) add(out, plugin, {c});
  return out;
}

}  // namespace

OpenerScope opener_scope() {
  return {{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
}

// Returns two capabilities that differ in windows and origins. The first has no remote patterns,
// so a remote page shown in the main window gets no plugin commands from it; the second covers
// only the scraping windows.
std::vector<Capability> permission_sets(const NetworkHosts& hosts,
                                        const std::map<std::string, PermissionManifest>& plugins) {
  Capability local;
  local.id = "local-windows";
  local.windows = {"main", "login_window"};
  local.local = true;
  local.commands = shell_default_commands();
  add(local.commands, "window", {"create", "set_title"});
  add(local.commands, "webview", {"create_webview_window", "set_webview_size"});
  add(local.commands, "opener", {"open_url", "reveal_item_in_dir"});
  add(local.commands, "deep-link", {"get_current"});
  // Without a manifest for this plugin the local windows simply get none of its commands.
  if (auto it = plugins.find("ad-slots"); it != plugins.end()) {
    auto ads = commands_of_set("ad-slots", it->second, "default");
    local.commands.insert(local.commands.end(), ads.begin(), ads.end());
  }

  Capability scraper;
  scraper.id = "scraper";
  // The star stands for the varying end of a label, so "scrape_youtube_7" is covered and "main" is
  // not.
  scraper.windows = {"scrape_facebook_*", "scrape_instagram_*", "scrape_youtube_*"};
  scraper.local = true;
  // Instagram's www host is left out of this https list because it is added below with its
  // configured scheme.
  for (const std::string* host :
       {&hosts.facebook_www, &hosts.facebook_bare, &hosts.facebook_mobile, &hosts.instagram_bare,
        &hosts.youtube_www, &hosts.youtube_bare, &hosts.youtube_mobile})
    scraper.remote.push_back({"https", *host, "/*"});
  // The hidden window's profile page is on the configured site, whatever its scheme.
  scraper.remote.push_back({hosts.instagram_scheme, hosts.instagram_www, "/*"});
  scraper.commands = shell_default_commands();
  // These names are in the shell defaults too, so the list holds them twice. That changes no
  // answer, as lookups only ask whether a name is present.
  add(scraper.commands, "event", {"listen", "unlisten", "emit", "emit_to"});

  return {std::move(local), std::move(scraper)};
}

NetworkHosts network_hosts(const NetworkSites& sites) {
  NetworkHosts h;
  h.facebook_www = url_host(sites.facebook_web);
  h.facebook_bare = sites.facebook_domain;
  h.facebook_mobile = "m." + sites.facebook_domain;
  h.instagram_www = url_host(sites.instagram_web);
  h.instagram_bare = sites.instagram_domain;
  h.instagram_scheme = url_scheme(sites.instagram_web);
  h.youtube_www = url_host(sites.youtube_web);
  h.youtube_bare = sites.youtube_domain;
  h.youtube_mobile = "m." + sites.youtube_domain;
  h.google_accounts = url_host(sites.google_accounts);
  h.sign_in = sites.sign_in_hosts;
  return h;
}

Result<AppContext> create_app_context() {
  AppContext ctx;
  ctx.identity = app_identity();
  ctx.sites = site_settings_from_environment();
  ctx.hosts = network_hosts(ctx.sites);
  // The label "main" is also spelled out in the capability above and in the app command checks, so
  // renaming the window means changing those too. The last three values are resizable, visible and
  // focused.
  ctx.windows.push_back({"main", "index.html", "RavloHub", 800, 600, true, true, true});
  ctx.deep_link_schemes = {"ravlohub"};
  // Must be stored before permission_sets runs, under the same key it looks up, or the plugin's
  // commands would be left out.
  ctx.plugin_manifests["ad-slots"] = ad_slots::permission_manifest();
  ctx.capabilities = permission_sets(ctx.hosts, ctx.plugin_manifests);
  ctx.opener_scope = opener_scope();
  // This is a view of the embedded data, not a copy.
  ctx.assets = embedded_files();
  if (ctx.assets.empty()) return err("no embedded interface files");
  return ctx;
}

}  // namespace rh::config
