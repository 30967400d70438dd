// Steps of the login check (RAVLOHUB_SMOKE=steps), run in every document of the main
// window with `state` carried between them and `url` the document's address. helpers.js
// comes first. On the interface: sign up, then send the window to each network in turn; on
// each network's fixture site: the curtain, the bar, the commands the site may not reach,
// the curtain lifting once the feed is on screen, then the bar's way back.
const NETWORKS = ["Facebook", "Instagram", "YouTube"];
const out = state.out || (state.out = {});
// After this step has answered: the page it runs in is about to go.
const later = (fn) => setTimeout(fn, 100);

if (url.startsWith("rhapp://")) {
  if (!state.email) {
    const email = "login-" + Date.now() + "@example.com";
    await signUp(email);
    const shown = await shownAddress();
    out.signedUp = shown === email;
    state.email = email;
    state.index = 0;
  } else {
    const r = out[NETWORKS[state.index]];
    const page = await wait(() => document.querySelector('[data-page="feed"], [data-page="start"]'), "a page");
    const shown = await shownAddress().catch(() => "");
    r.back = { url, page: page.getAttribute("data-page"), signedInAsBefore: shown === state.email };
    // Longer than a page-cleaner pass: none of the site's scripts reaches the interface.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    r.interfaceUntouched = !document.getElementById("rh-overlay") && !document.getElementById("rh-curtain") &&
      window.__RH_BACK_URL === undefined && window.__rhConsoleOverrideDone === undefined;
    state.index += 1;
  }
  if (state.index >= NETWORKS.length) return JSON.stringify({ state, done: true, result: out });
  const network = NETWORKS[state.index];
  out[network] = {};
  later(() => window.__rhBridge.invoke("otvor_prihlasenie", { network })
    .catch((e) => console.error("[RH] smoke: otvor_prihlasenie failed:", e)));
  return JSON.stringify({ state });
}

// A network's fixture site.
const network = NETWORKS[state.index];
const r = out[network] || (out[network] = {});
r.site = url.replace(/:\d+/, "");
r.curtain = !!(await wait(() => document.getElementById("rh-curtain"), "the curtain"));
const bar = await wait(() => {
  const b = document.getElementById("rh-overlay");
  return b && b.querySelectorAll("[data-rh-nav]").length === 3 && b;
}, "the bar");
r.bar = {
  active: bar.dataset.rhActive,
  networks: [...bar.querySelectorAll("[data-rh-nav]")].map((b) => b.getAttribute("data-rh-nav")),
  back: !!bar.querySelector("[data-rh-back]"),
  reload: !!bar.querySelector("[data-rh-reload]"),
};
const curtain = document.getElementById("rh-curtain");
r.coveredUntilFeed = !!curtain && curtain.style.opacity !== "0";
r.refused = {};
const tries = [
  ["rh_kv_get", { key: "rh-supabase-auth-v1" }],
  ["rh_kv_set", { key: "rh-supabase-auth-v1", value: "{}" }],
  ["rh_scrape_profile", { network: "facebook", profileName: "x", sourceId: "1" }],
  ["plugin:app|version", {}],
  ["plugin:opener|open_url", { url: "https://example.com/" }],
  ["plugin:deep-link|get_current", {}],
  ["plugin:event|emit", { event: "rh-smoke", payload: 1 }],
  ["plugin:ad-slots|ad_set_ads_hidden", { hidden: true }],
];
for (const [cmd, args] of tries) {
  try {
    await window.__rhBridge.invoke(cmd, args);
    r.refused[cmd] = "ANSWERED";
  } catch (e) {
    r.refused[cmd] = String(e);
  }
}
r.backUrl = window.__RH_BACK_URL;
r.downloadedScriptRan = window.__rhDownloaded === true;
window.rhFixtureShowFeed();
await wait(() => !document.getElementById("rh-curtain"), "the curtain to lift");
r.lifted = true;
later(() => document.querySelector("#rh-overlay [data-rh-back]").click());
return JSON.stringify({ state });
