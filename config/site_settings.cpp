/*
 * Turns a JSON object into the networks' site addresses through a table that pairs each key with a
 * function checking and storing its value. apply_site_settings runs the table over a copy,
 * read_site_settings feeds it a file on top of the defaults, and site_settings_from_environment
 * chooses that file and falls back to the defaults on failure. Keys outside the table are ignored
 * here.
 */
#include "config/site_settings.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "config/permissions.h"
#include "config/settings_file.h"

namespace rh::config {
namespace {

using Apply = std::function<Status(const Json&, NetworkSites&)>;

Error type_error(std::string_view key, std::string_view wanted, const Json& value) {
  return err("settings key \"" + std::string(key) + "\": expected " + std::string(wanted) +
             ", got " + describe_json_value(value));
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// ASCII letters, digits, "-" and ".", kept in lower case.
std::optional<std::string> host_name(std::string text) {
  if (text.empty() || text.size() > 253) return std::nullopt;
  for (char& c : text) {
    // Lowering comes before the check, so "Example.COM" passes as "example.com", while an
    // underscore, a space or a non-ASCII byte refuses the whole name.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!is_host_char(c)) return std::nullopt;
  }
  return text;
}

// "http(s)://host[:port]": the pages built from it append their own paths, so anything
// after the authority (a path, a query, credentials) is refused rather than carried along.
Apply base_address(std::string NetworkSites::*member, std::string_view key) {
  // The lambda keeps `key` as a view, so its text must outlive the table; appliers() passes string
  // literals.
  return [member, key](const Json& value, NetworkSites& s) -> Status {
    const std::string wanted = "an http:// or https:// address of a host (and port)";
    if (!value.is_string()) return type_error(key, wanted, value);
    std::string text = value.get<std::string>();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::string scheme = url_scheme(text);
    if (scheme != "http" && scheme != "https") return type_error(key, wanted, value);
    // url_scheme() gives the scheme lower-cased, so only its length is used on the text as
    // written. "http:host", without the slashes, is refused here.
    if (text.compare(scheme.size(), 3, "://") != 0) return type_error(key, wanted, value);
    std::string_view authority = std::string_view(text).substr(scheme.size() + 3);
    // Only the first colon splits. A path, a query or credentials end up in the host or the port,
    // and neither accepts "/", "?" or "@".
    std::string_view host = authority.substr(0, authority.find(':'));
    std::string_view port =
        host.size() < authority.size() ? authority.substr(host.size() + 1) : std::string_view();
    // A colon with nothing after it is refused: "host:" has a host of 4 characters in an authority
    // of 5 and an empty port. The cap of five digits also keeps `number` from overflowing.
    bool port_ok = host.size() == authority.size() || (!port.empty() && port.size() <= 5);
    long number = 0;
    for (char c : port) {
      port_ok = port_ok && c >= '0' && c <= '9';
      if (port_ok) number = number * 10 + (c - '0');
    }
    // Five digits can still be out of range: "70000" is refused, as is "0". Leading zeros pass and
    // are kept as written, so "0080" stays "0080".
    port_ok = port_ok && (port.empty() || (number > 0 && number <= 65535));
    auto name = host_name(std::string(host));
    if (!name || !port_ok) return type_error(key, wanted, value);
    std::string address = scheme + "://" + *name;
    if (!port.empty()) address.append(":").append(port);
    s.*member = std::move(address);
    return Status::success();
  };
}

Apply domain(std::string NetworkSites::*member, std::string_view key) {
  return [member, key](const Json& value, NetworkSites& s) -> Status {
    if (!value.is_string()) return type_error(key, "a host name", value);
    auto name = host_name(value.get<std::string>());
    if (!name) return type_error(key, "a host name", value);
    s.*member = std::move(*name);
    return Status::success();
  };
}

Status apply_sign_in_hosts(const Json& value, NetworkSites& s) {
  constexpr std::string_view kKey = "signInHosts";
  if (!value.is_array()) return type_error(kKey, "an array of host names", value);
  std::vector<std::string> hosts;
  for (const Json& item : value) {
    // A non-string item and a malformed name both end as an empty optional, and the error then
    // describes that item, not the array.
    auto name = item.is_string() ? host_name(item.get<std::string>()) : std::nullopt;
    if (!name) return type_error(kKey, "an array of host names", item);
    hosts.push_back(std::move(*name));
  }
  // Replaces the earlier list rather than adding to it, so an empty array clears it.
  s.sign_in_hosts = std::move(hosts);
  return Status::success();
}

Status apply_extra_ca_file(const Json& value, NetworkSites& s) {
  if (!value.is_string()) return type_error("extraCaFile", "a string", value);
  s.extra_ca_file = value.get<std::string>();
  return Status::success();
}

const std::vector<std::pair<std::string_view, Apply>>& appliers() {
  using S = NetworkSites;
  // Built once, on the first call. Keys are applied in this order, so of several bad values the
  // one listed first here is reported, whatever the file's order.
  static const std::vector<std::pair<std::string_view, Apply>> table = {
      {"facebookWeb", base_address(&S::facebook_web, "facebookWeb")},
      {"facebookDomain", domain(&S::facebook_domain, "facebookDomain")},
      {"instagramWeb", base_address(&S::instagram_web, "instagramWeb")},
      {"instagramDomain", domain(&S::instagram_domain, "instagramDomain")},
      {"youtubeWeb", base_address(&S::youtube_web, "youtubeWeb")},
      {"youtubeDomain", domain(&S::youtube_domain, "youtubeDomain")},
      {"googleAccounts", base_address(&S::google_accounts, "googleAccounts")},
      {"signInHosts", apply_sign_in_hosts},
      {"interfaceDevServer", base_address(&S::interface_dev_server, "interfaceDevServer")},
      {"extraCaFile", apply_extra_ca_file},
  };
  return table;
}

}  // namespace

// Searches the same table that apply_site_settings runs, so a key added there is known to both.
bool is_site_settings_key(std::string_view key) {
  for (const auto& [name, apply] : appliers())
    if (name == key) return true;
  return false;
}

Status apply_site_settings(const Json& json, NetworkSites& sites) {
  if (!json.is_object()) {
    return err("settings: expected a JSON object, got " + describe_json_value(json));
  }
  // The appliers write into this copy; an error at a later key returns before the final assignment
  // and leaves `sites` as it was.
  NetworkSites updated = sites;
  for (const auto& [name, apply] : appliers()) {
    auto it = json.find(name);
    // An absent key keeps the caller's value. A null counts as present and is refused by its
    // applier as a wrong type.
    if (it == json.end()) continue;
    if (Status s = apply(*it, updated); !s) return s;
  }
  sites = std::move(updated);
  return Status::success();
}

Result<NetworkSites> read_site_settings(const std::string& path) {
  auto json = read_settings_json(path);
  if (!json) return err(json.error());
  NetworkSites sites;
  if (Status s = apply_site_settings(*json, sites); !s) return err(s.error());
  return sites;
}

NetworkSites site_settings_from_environment() {
  const char* path = std::getenv("RAVLOHUB_SETTINGS");
  // An unset and an empty variable both give the defaults, without a message.
  if (path == nullptr || *path == '\0') return {};
  auto sites = read_site_settings(path);
  if (!sites) {
    // The path is added here because the reader's errors leave it out; at most 200 bytes of it are
    // printed.
    std::fprintf(stderr, "[RH] site settings %.200s: %s (defaults stay)\n", path,
                 sites.error().c_str());
    return {};
  }
  return std::move(sites.value());
}

}  // namespace rh::config
