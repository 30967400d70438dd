/*
 * Assembles the JavaScript texts evaluated in the networks' pages. Script bodies are compiled in
 * and joined once with the shared functions they call; a pass then adds its settings and wraps
 * everything in a function that checks the page's protocol and host first. Hosts, addresses and
 * settings enter the JavaScript through to_json_text, which quotes and escapes them.
 */
#include "login/page_scripts.h"

#include <initializer_list>
#include <string>

#include "shell/shell.h"

namespace rh::login {
namespace {

// Each included file must expand to a string literal; the semicolon needs its own line because the
// directive takes up the whole one.
constexpr std::string_view kLoginCurtain =
#include "login/login_curtain_js.inc"
    ;
constexpr std::string_view kConsoleFilter =
#include "login/console_filter_js.inc"
    ;
constexpr std::string_view kZenScript =
#include "login/zen_script_js.inc"
    ;
constexpr std::string_view kInstallConsoleFilter =
#include "login/install_console_filter_js.inc"
    ;
constexpr std::string_view kPutUpCurtain =
#include "login/put_up_curtain_js.inc"
    ;

// A script's text after the shared functions it calls.
std::string with_functions(std::initializer_list<std::string_view> functions,
                           std::string_view script) {
  std::string out;
  // No separator is added, so each piece must end where another can begin.
  for (std::string_view f : functions) out.append(f);
  out.append(script);
  return out;
}

std::string back_url_assignment() {
  return "window.__RH_BACK_URL = " + to_json_text(Json(std::string(shell::kAppOrigin))) + ";\n";
}

}  // namespace

std::string_view login_curtain_script() {
  // Joined on the first call and kept until the process exits, so the returned view does not
  // dangle.
  static const std::string text = with_functions({kPutUpCurtain}, kLoginCurtain);
  return text;
}
std::string_view console_filter_script() {
  static const std::string text =
      with_functions({kInstallConsoleFilter, kPutUpCurtain}, kConsoleFilter);
  return text;
}
std::string_view built_in_zen_script() {
  // The shared function is added to the built-in copy only; zen_pass takes a downloaded script as
  // it is, so that one must bring any such functions itself.
  static const std::string text = with_functions({kInstallConsoleFilter}, kZenScript);
  return text;
}

Json zen_script_settings(const config::AppContext& ctx) {
  const config::NetworkSites& s = ctx.sites;
  // nlohmann reads a braced list of pairs that start with a string as an object; Json::array says
  // outright that the outer list is an array.
  return Json{
      {"networks", Json::array({
                       {{"id", "fb"},
                        {"name", "Facebook"},
                        {"domain", s.facebook_domain},
                        {"fallback", s.facebook_web}},
                       {{"id", "ig"},
                        {"name", "Instagram"},
                        {"domain", s.instagram_domain},
                        {"fallback", s.instagram_web}},
                       {{"id", "yt"},
                        {"name", "YouTube"},
                        {"domain", s.youtube_domain},
                        {"fallback", s.youtube_web + "/feed/subscriptions"}},
                   })},
      {"youtubeSubscriptions", s.youtube_web + "/feed/subscriptions"},
      {"devServer", s.interface_dev_server},
  };
}

// Hosts must match exactly, with no suffix rule, so the www, bare and mobile names are separate
// entries and a new subdomain needs its own. Browsers report the hostname in lower case, so the
// configured names must be lower case too. The body sits inside the function, after the checks: on
// any other page it never runs, and its var declarations stay local to the pass.
std::string for_network_pages(const config::NetworkHosts& h, std::string_view body) {
  Json hosts = Json::array({h.facebook_www, h.facebook_bare, h.facebook_mobile, h.instagram_www,
                            h.instagram_bare, h.youtube_www, h.youtube_bare, h.youtube_mobile});
  // Plain comparisons only: nothing the page may have replaced (Array.prototype.includes,
  // String.prototype.toLowerCase) decides whether this runs. `location` cannot be replaced.
  std::string out = "(function () {\n  var hosts = " + to_json_text(hosts) + ";\n";
  out +=
      "  if (location.protocol !== \"https:\") return;\n"
      "  var host = location.hostname, known = false;\n"
      "  for (var i = 0; i < hosts.length; i++) if (hosts[i] === host) known = true;\n"
      "  if (!known) return;\n";
  out.append(body);
  // The leading newline keeps a body that ends in a "//" comment from swallowing the closing
  // brackets.
  out += "\n})();\n";
  return out;
}

std::string back_link_pass(const config::AppContext& ctx) {
  // The address is assigned first, so it is already there when the console filter script runs.
  return for_network_pages(ctx.hosts, back_url_assignment() + std::string(console_filter_script()));
}

std::string curtain_pass(const config::AppContext& ctx) {
  return for_network_pages(ctx.hosts, login_curtain_script());
}

// The script becomes the body of a function whose parameter RH_CONFIG receives the settings, so a
// top-level "return" in it leaves only this inner function.
std::string zen_call(const config::AppContext& ctx, std::string_view zen_script) {
  std::string out = "(function (RH_CONFIG) {\n";
  out.append(zen_script);
  out += "\n})(" + to_json_text(zen_script_settings(ctx)) + ");";
  return out;
}

std::string zen_pass(const config::AppContext& ctx, std::string_view zen_script) {
  // The nesting is host check, then back address, then the script's call; on a page that fails the
  // check, window.__RH_BACK_URL is not set either.
  return for_network_pages(ctx.hosts, back_url_assignment() + zen_call(ctx, zen_script));
}

}  // namespace rh::login
