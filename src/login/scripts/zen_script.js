// The page cleaner: evaluated every 2 seconds into the main window while it shows one of the
// networks' sites, it turns the site into one calm column under the app's own bar. It runs
// inside a function that receives the settings as RH_CONFIG ({networks: [{id, name, domain,
// fallback}], youtubeSubscriptions, devServer}) and must stay safe to run any number of
// times in one document: the bar is rebuilt only when the network changes, style sheets and
// observers are added once, and the clean-up passes only ever hide more.
// The built-in copy runs after install_console_filter.js, which defines installConsoleFilter;
// a script the backend hands out carries its own.
var CONFIG = typeof RH_CONFIG === "object" && RH_CONFIG !== null ? RH_CONFIG : {};
var NETWORKS = Array.isArray(CONFIG.networks) ? CONFIG.networks : [];
var HOST = String(location.hostname || "").toLowerCase();

function rhLog() {
  if (!window.__rhDebug) return;
  try {
    console.log.apply(console, ["[RH]"].concat(Array.prototype.slice.call(arguments)));
  } catch (e) {
    // logging is never worth a failure
  }
}

function networkOfHost(host) {
  for (var i = 0; i < NETWORKS.length; i++) {
    var n = NETWORKS[i];
    if (n && n.domain && host.indexOf(String(n.domain).toLowerCase()) >= 0) return n;
  }
  return null;
}

function networkById(id) {
  for (var i = 0; i < NETWORKS.length; i++) if (NETWORKS[i] && NETWORKS[i].id === id) return NETWORKS[i];
  return null;
}

function fallbackFor(name) {
  for (var i = 0; i < NETWORKS.length; i++) {
    if (NETWORKS[i] && NETWORKS[i].name === name) return NETWORKS[i].fallback;
  }
  var fb = networkById("fb");
  return fb ? fb.fallback : "/";
}

// ---- Shared page functions ---------------------------------------------------------------

function important(el, name, value) {
  el.style.setProperty(name, value, "important");
}

// Visible text plus what ::before and ::after draw: sites write labels such as "Sponsored"
// with pseudo-elements so that the text is not in the page.
function fullText(el) {
  var text = "";
  try {
    text = String(el.innerText !== undefined ? el.innerText : el.textContent || "").trim();
  } catch (e) {
    text = "";
  }
  var parts = [text];
  ["::before", "::after"].forEach(function (pseudo) {
    try {
      var content = getComputedStyle(el, pseudo).content;
      if (content && content !== "none" && content !== "normal") {
        parts.push(content.replace(/^["']/, "").replace(/["']$/, ""));
      }
    } catch (e) {
      // no computed style for a detached element
    }
  });
  return parts.join(" ").replace(/\s+/g, " ").trim();
}

function ownOverlayOrCurtain(el) {
  return !!(el && el.closest && el.closest("#rh-curtain, #rh-overlay"));
}

// Never the curtain, the bar, the page's main region or anything holding it.
function protectedElement(el) {
  if (!el || el.nodeType !== 1) return true;
  if (el === document.body || el === document.documentElement) return true;
  if (ownOverlayOrCurtain(el)) return true;
  if (el.getAttribute("role") === "main") return true;
  return !!el.querySelector('[role="main"]');
}

function hide(el, reason) {
  if (!el || el.__rhHidden || protectedElement(el)) return false;
  el.__rhHidden = true;
  important(el, "display", "none");
  important(el, "visibility", "hidden");
  important(el, "height", "0");
  rhLog("hide:", reason, el);
  return true;
}

// Hidden without the hidden mark, so later passes still look at it.
function displayNone(el, extra) {
  if (!el || protectedElement(el)) return;
  important(el, "display", "none");
  if (extra) for (var name in extra) important(el, name, extra[name]);
}

// The post an element belongs to: its article, its feed unit, or else the outermost
// ancestor shaped like a post among posts.
function postWrapper(el) {
  if (!el || !el.closest) return null;
  var article = el.closest('div[role="article"]');
  if (article) return article;
  var unit = el.closest('div[data-pagelet^="FeedUnit"]');
  if (unit) return unit;
  var found = null;
  var current = el;
  for (var i = 0; i < 25; i++) {
    current = current.parentElement;
    if (!current || current.tagName === "BODY" || current.tagName === "HTML") break;
    if (current.getAttribute("role") === "main") break;
    var parent = current.parentElement;
    if (!parent) continue;
    var box = current.getBoundingClientRect();
    if (box.width < 350 || box.width > 850 || box.height < 100) continue;
    var amongPosts = parent.getAttribute("role") === "feed";
    for (var j = 0; !amongPosts && j < parent.children.length; j++) {
      var sibling = parent.children[j];
      if (sibling === current) continue;
      var other = sibling.getBoundingClientRect();
      if (Math.abs(other.width - box.width) < 60 && other.height >= 50) amongPosts = true;
    }
    if (amongPosts) found = current;
  }
  return found;
}

function liftCurtain(ready) {
  var curtain = document.getElementById("rh-curtain");
  if (!curtain || curtain.style.opacity === "0") return;
  if (!ready()) return;
  curtain.style.opacity = "0";
  document.documentElement.style.overflow = "";
  setTimeout(function () {
    if (curtain.parentNode) curtain.parentNode.removeChild(curtain);
  }, 800);
}

function addStyleSheet(id, css) {
  if (document.getElementById(id)) return;
  var style = document.createElement("style");
  style.id = id;
  style.textContent = css;
  (document.head || document.documentElement).appendChild(style);
}

function instantCurtain() {
  var root = document.documentElement;
  if (!root || document.getElementById("rh-curtain")) return;
  var curtain = document.createElement("div");
  curtain.id = "rh-curtain";
  curtain.style.cssText =
    "position:fixed;top:0;left:0;width:100vw;height:100vh;background:#000000;" +
    "z-index:2147483647;display:flex;flex-direction:column;align-items:center;" +
    "justify-content:center;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto," +
    "Helvetica,Arial,sans-serif;transition:opacity 0.8s ease";
  var spinner = document.createElement("div");
  spinner.style.cssText =
    "width:40px;height:40px;border:4px solid rgba(255,255,255,0.15);border-top-color:#4061ad;" +
    "border-radius:50%;margin-bottom:20px";
  curtain.appendChild(spinner);
  curtain.appendChild(wordmark("h2", "24px"));
  var loading = document.createElement("div");
  loading.textContent = "Načítavanie...";
  loading.style.cssText =
    "margin-top:8px;font-size:12px;text-transform:uppercase;font-weight:600;" +
    "letter-spacing:1px;color:rgba(255,255,255,0.55)";
  curtain.appendChild(loading);
  root.appendChild(curtain);
  root.style.overflow = "hidden";
}

function wordmark(tag, size) {
  var heading = document.createElement(tag);
  heading.style.cssText =
    "margin:0 0 4px 0;font-size:" + size + ";font-weight:700;letter-spacing:-0.02em;" +
    "line-height:1.2;color:#ffffff";
  heading.appendChild(document.createTextNode("Ravlo"));
  var hub = document.createElement("span");
  hub.textContent = "Hub";
  hub.style.cssText =
    "font-family:'Fraunces',Georgia,serif;font-style:italic;font-weight:600;" +
    "background:linear-gradient(110deg,#4061ad 0%,#6059a7 45%,#2fbebe 100%);" +
    "-webkit-background-clip:text;background-clip:text;color:transparent";
  heading.appendChild(hub);
  return heading;
}

// The bridge is looked up at the moment of the click: the page may have none.
function bridgeInvoke() {
  var bridge = window.__rhBridge;
  if (bridge && typeof bridge.invoke === "function") return bridge.invoke;
  return null;
}

// Fixed or sticky, small, empty of the feed, in the bottom-right corner: a chat or promotion
// widget.
function bottomRightWidget(el, excluded) {
  if (ownOverlayOrCurtain(el)) return false;
  var style = getComputedStyle(el);
  if (style.position !== "fixed" && style.position !== "sticky") return false;
  var box = el.getBoundingClientRect();
  var vw = window.innerWidth;
  var vh = window.innerHeight;
  if (box.width <= 0 || box.height <= 0) return false;
  if (box.width > 0.75 * vw || box.height > 0.75 * vh) return false;
  if (el.querySelector(excluded)) return false;
  return box.right > vw - 500 && box.bottom > vh - 400 && box.bottom <= vh + 50 &&
    box.left >= 0.3 * vw;
}

function observeOnce(flag, cleanName) {
  if (window[flag] || !document.body || typeof MutationObserver !== "function") return;
  var pending = false;
  var observer = new MutationObserver(function () {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      var clean = window[cleanName];
      if (typeof clean !== "function") return;
      try {
        clean();
      } catch (e) {
        rhLog("clean-up failed:", e);
      }
    });
  });
  observer.observe(document.body, { childList: true, subtree: true });
  window[flag] = observer;
}

// ---- The bar -----------------------------------------------------------------------------

function onBarClick(event) {
  var el = event.target;
  var bar = document.getElementById("rh-overlay");
  while (el && el !== bar && el.nodeType === 1) {
    if (el.hasAttribute("data-rh-nav") || el.hasAttribute("data-rh-back") ||
        el.hasAttribute("data-rh-reload")) break;
    el = el.parentElement;
  }
  if (!el || el === bar || el.nodeType !== 1) return;

  if (el.hasAttribute("data-rh-nav")) {
    var name = el.getAttribute("data-rh-nav");
    instantCurtain();
    var invoke = bridgeInvoke();
    if (!invoke) {
      location.href = fallbackFor(name);
      return;
    }
    Promise.resolve()
      .then(function () { return invoke("otvor_prihlasenie", { network: name }); })
      .catch(function (error) {
        console.warn("[RH] otvor_prihlasenie failed, fallback:", error);
        location.href = fallbackFor(name);
      });
    return;
  }
  if (el.hasAttribute("data-rh-back")) {
    // The app loads its own page for any address of its origin; the query is ignored.
    var back = typeof window.__RH_BACK_URL === "string" && window.__RH_BACK_URL
      ? window.__RH_BACK_URL
      : String(CONFIG.devServer || "");
    location.href = back + "?mode=filter";
    return;
  }
  if (el.hasAttribute("data-rh-reload")) {
    instantCurtain();
    var here = networkOfHost(HOST);
    var invokeReload = bridgeInvoke();
    if (!invokeReload) {
      location.reload();
      return;
    }
    Promise.resolve()
      .then(function () {
        return invokeReload("otvor_prihlasenie", { network: here ? here.name : "Facebook" });
      })
      .catch(function () { location.reload(); });
  }
}

function buildBar(bar, current) {
  while (bar.firstChild) bar.removeChild(bar.firstChild);
  var column = document.createElement("div");
  column.style.cssText = "max-width:540px;margin:0 auto";
  column.appendChild(wordmark("h1", "22px"));

  var loading = document.createElement("div");
  loading.textContent = "Načítavanie...";
  loading.style.cssText = "font-size:13px;color:rgba(255,255,255,0.55);margin-bottom:14px";
  column.appendChild(loading);

  var status = document.createElement("div");
  status.style.cssText =
    "display:flex;flex-wrap:wrap;align-items:center;gap:14px;padding:11px 16px;" +
    "background:#0a0a0a;border:0.5px solid rgba(255,255,255,0.10);border-radius:10px;" +
    "font-size:13px";
  var label = document.createElement("span");
  label.textContent = "Zdroje";
  label.style.cssText = "color:#ffffff;font-weight:500";
  status.appendChild(label);

  NETWORKS.forEach(function (n) {
    var on = n.id === current.id;
    var button = document.createElement("button");
    button.type = "button";
    button.setAttribute("data-rh-nav", n.name);
    button.style.cssText =
      "display:inline-flex;align-items:center;gap:6px;background:none;border:0;padding:0;" +
      "cursor:pointer;font:inherit;color:" + (on ? "#ffffff" : "rgba(255,255,255,0.40)") +
      ";font-weight:" + (on ? "500" : "400");
    var dot = document.createElement("span");
    dot.style.cssText =
      "width:6px;height:6px;border-radius:50%;display:inline-block;background:" +
      (on ? "#30d158" : "rgba(255,255,255,0.15)");
    button.appendChild(dot);
    button.appendChild(document.createTextNode(n.name));
    status.appendChild(button);
  });

  var spacer = document.createElement("span");
  spacer.style.cssText = "flex:1";
  status.appendChild(spacer);

  var back = document.createElement("button");
  back.type = "button";
  back.textContent = "Filter";
  back.setAttribute("data-rh-back", "1");
  back.style.cssText =
    "font:inherit;font-size:12px;font-weight:600;color:#ffffff;background:none;" +
    "border:0.5px solid rgba(255,255,255,0.25);border-radius:7px;padding:5px 12px;cursor:pointer";
  status.appendChild(back);

  var reload = document.createElement("button");
  reload.type = "button";
  reload.textContent = "Obnoviť";
  reload.setAttribute("data-rh-reload", "1");
  reload.style.cssText =
    "font:inherit;font-size:12px;font-weight:600;color:#2fbebe;background:none;border:0;" +
    "padding:5px 0;cursor:pointer";
  status.appendChild(reload);

  column.appendChild(status);
  bar.appendChild(column);
  bar.dataset.rhActive = current.id;
}

function overlay(current) {
  var root = document.documentElement;
  var bar = document.getElementById("rh-overlay");
  if (!current) {
    if (bar && bar.parentNode) bar.parentNode.removeChild(bar);
    if (document.body) document.body.style.removeProperty("padding-top");
    var app = document.querySelector("ytd-app");
    if (app) app.style.removeProperty("padding-top");
    return;
  }
  if (!bar) {
    bar = document.createElement("div");
    bar.id = "rh-overlay";
    bar.addEventListener("click", onBarClick);
  }
  if (bar.parentNode !== root) root.appendChild(bar);
  var styles = {
    position: "fixed", top: "0", left: "0", right: "0", background: "#000000",
    "z-index": "2147483647", padding: "24px 16px 14px",
    "font-family": "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif",
    color: "#ffffff", "box-sizing": "border-box",
    "border-bottom": "0.5px solid rgba(255,255,255,0.10)", "pointer-events": "auto",
    display: "block", transform: "none", filter: "none",
  };
  for (var name in styles) important(bar, name, styles[name]);
  if (bar.dataset.rhActive !== current.id) buildBar(bar, current);

  if (current.id === "yt") {
    var ytApp = document.querySelector("ytd-app");
    if (ytApp && ytApp.style.getPropertyValue("padding-top") !== "110px") {
      important(ytApp, "padding-top", "110px");
    }
    if (document.body) important(document.body, "padding-top", "0");
  } else if (document.body && document.body.style.getPropertyValue("padding-top") !== "110px") {
    important(document.body, "padding-top", "110px");
  }
}

// ---- Facebook ----------------------------------------------------------------------------

var FB_HIDDEN_LABELS = [
  "Príbehy", "Stories", "Vytvoriť", "Create", "Create post", "Reels", "Reels a krátke videá",
  "Reels and short videos", "Návrhy vašej skupiny", "Suggested groups",
  "Ľudia, ktorých možno poznáte", "People you may know", "Chaty", "Chats", "Messenger",
];
var FB_HIDDEN_LINK_LABELS = ["Vytvoriť príspevok", "Vytvoriť"];

function facebookStyle() {
  var selectors = [
    'div[role="banner"]', 'div[role="navigation"]', 'div[role="complementary"]',
    'div[data-pagelet="LeftRail"]', 'div[data-pagelet="RightRail"]',
    'div[data-pagelet="Stories"]', 'div[data-pagelet="PageletComposerPostEntity"]',
    'div[data-pagelet="MWChatTabsPagelet"]', 'div[aria-label="Vytvoriť príspevok"]',
    'div[role="dialog"][aria-label*="Messenger"]',
  ];
  FB_HIDDEN_LABELS.forEach(function (l) { selectors.push('div[aria-label="' + l + '"]'); });
  FB_HIDDEN_LINK_LABELS.forEach(function (l) { selectors.push('a[aria-label="' + l + '"]'); });
  return selectors.join(",\n") + " { display: none !important; }\n" +
    'div[role="main"] { width: 100% !important; max-width: 650px !important;' +
    " margin-left: auto !important; margin-right: auto !important; }\n" +
    "body { background: #f5f5f7 !important; }\n";
}

var FB_ACTION_LABELS = [
  "Páči sa mi to", "Komentovať", "Zdieľať", "Like", "Comment", "Share", "Zanechajte komentár",
  "Reakcie", "Odoslať",
];
var FB_CREATE_LABELS = ["Vytvoriť", "Create", "Vytvoriť príspevok", "Create post"];

function facebookInteractionBars() {
  var labelled = document.querySelectorAll("[aria-label]");
  for (var i = 0; i < labelled.length; i++) {
    var el = labelled[i];
    if (ownOverlayOrCurtain(el)) continue;
    var label = el.getAttribute("aria-label") || "";
    if (FB_CREATE_LABELS.indexOf(label) >= 0) {
      displayNone(el);
      continue;
    }
    var action = false;
    for (var j = 0; j < FB_ACTION_LABELS.length && !action; j++) {
      action = label.indexOf(FB_ACTION_LABELS[j]) >= 0;
    }
    if (!action) continue;
    var target = el;
    for (var up = 0; up < 4 && target.parentElement && target.parentElement !== document.body &&
         target.parentElement !== document.documentElement; up++) {
      target = target.parentElement;
    }
    displayNone(target);
  }
}

function facebookClean() {
  var links = document.querySelectorAll("a");
  for (var i = 0; i < links.length; i++) {
    var a = links[i];
    var label = a.getAttribute("aria-label") || "";
    if (label === "Sponzorované" || label === "Sponsored" || label === "Reklama" ||
        label.indexOf("Sponsor") >= 0 || label.indexOf("Sponzor") >= 0) {
      hide(postWrapper(a), "sponsored aria-label");
    }
    var href = a.getAttribute("href") || "";
    if (href.indexOf("/ads/about") >= 0 || href.indexOf("ad_id=") >= 0 ||
        href.indexOf("ads/preferences") >= 0) {
      hide(postWrapper(a), "sponsored link");
    }
  }

  var inArticles = document.querySelectorAll('div[role="article"] span, div[role="article"] div');
  var pseudoLabel = /^(Sponzorované|Sponsored|Reklama|Sponsorisé)\s*$/i;
  for (var k = 0; k < inArticles.length; k++) {
    var el = inArticles[k];
    if (el.__rhChecked) continue;
    el.__rhChecked = true;
    var box = el.getBoundingClientRect();
    if (box.height > 30 || box.width < 20 || box.width > 250) continue;
    if (pseudoLabel.test(fullText(el))) hide(postWrapper(el), "pseudo-text sponsored");
  }

  var leaves = document.querySelectorAll("span, div");
  for (var m = 0; m < leaves.length; m++) {
    var leaf = leaves[m];
    if (leaf.__rhPremiumChecked || leaf.children.length > 0) continue;
    var text = (leaf.textContent || "").trim();
    if (text !== "Sponzorované" && text !== "Sponsored" && text !== "Reklama") continue;
    leaf.__rhPremiumChecked = true;
    var link = leaf.closest("a[aria-label]");
    if (link && /Sponzorované|Sponsored|Reklama|Sponsor/i.test(link.getAttribute("aria-label"))) {
      hide(postWrapper(leaf), "premium-format sponsored");
    }
  }

  var buttons = document.querySelectorAll('div[role="button"], a[role="button"]');
  for (var b = 0; b < buttons.length; b++) {
    var button = buttons[b];
    var caption = (button.textContent || "").trim();
    if (caption !== "Sledovať" && caption !== "Follow" && caption !== "Pridať sa" &&
        caption !== "Join") continue;
    var wrapper = postWrapper(button);
    if (!wrapper || wrapper.__rhHidden) continue;
    var outer = wrapper.getBoundingClientRect();
    if (outer.height <= 0) continue;
    var inner = button.getBoundingClientRect();
    if (inner.top < outer.top + Math.min(180, 0.35 * outer.height)) {
      hide(wrapper, "follow button in the header");
    }
  }

  var articles = document.querySelectorAll('div[role="article"]');
  for (var r = 0; r < articles.length; r++) {
    var article = articles[r];
    if (article.__rhHidden) continue;
    var all = String(article.innerText || article.textContent || "").trim();
    var firstLine = all.split("\n")[0].trim();
    if (/^(Reels|Krátke videá|Short videos|Reels a krátke videá)$/i.test(firstLine)) {
      hide(article, "reels shelf");
      continue;
    }
    var head = all.slice(0, 400);
    if (/\bĽudia,?\s+ktorých\s+možno\s+poznáte\b|\bPeople\s+you\s+may\s+know\b/i.test(head)) {
      hide(article, "people you may know");
    } else if (/\bNávrhy\s+pre\s+vás\b|\bSuggested\s+for\s+you\b|\bOdporúčané\s+pre\s+vás\b/i
        .test(head)) {
      hide(article, "suggested for you");
    }
  }

  var composeLabels = ["Nová správa", "New message", "Napísať novú správu", "Compose", "Chaty",
    "Chats"];
  var labelled = document.querySelectorAll("[aria-label]");
  for (var c = 0; c < labelled.length; c++) {
    if (composeLabels.indexOf(labelled[c].getAttribute("aria-label")) < 0) continue;
    var floating = labelled[c];
    for (var up = 0; up <= 12 && floating; up++) {
      if (floating.tagName === "BODY" || floating.tagName === "HTML") break;
      var position = getComputedStyle(floating).position;
      if ((position === "fixed" || position === "absolute" || position === "sticky") &&
          !floating.querySelector('[role="main"], [role="article"]')) {
        hide(floating, "floating compose");
        break;
      }
      floating = floating.parentElement;
    }
  }

  if (document.body) {
    var everything = document.body.querySelectorAll("*");
    for (var w = 0; w < everything.length; w++) {
      var candidate = everything[w];
      if (candidate.__rhHidden) continue;
      if (bottomRightWidget(candidate, '[role="main"], [role="article"]')) {
        hide(candidate, "bottom-right widget");
      }
    }
  }
}

function facebook() {
  addStyleSheet("rhovex-zen-style", facebookStyle());
  facebookInteractionBars();
  window.__rhFbClean = facebookClean;
  try {
    window.__rhFbClean();
  } catch (e) {
    rhLog("facebook clean-up failed:", e);
  }
  observeOnce("__rhFbObserver", "__rhFbClean");
  liftCurtain(function () { return !!document.querySelector('div[role="article"]'); });
}

// ---- Instagram ---------------------------------------------------------------------------

function instagramStyle() {
  return [
    ":root, html, body {",
    "  --ig-primary-background: #f5f5f7 !important; --ig-secondary-background: #f5f5f7 !important;",
    "  --ig-primary-text: #1d1d1f !important; --ig-secondary-text: #86868b !important;",
    "  --feed-sidebar-width: 0px !important; color-scheme: light !important;",
    "}",
    "html, body, div[id^=\"mount\"], div[id^=\"mount\"] > div, div[id^=\"mount\"] > div > div {",
    "  background: #f5f5f7 !important;",
    "}",
    "main, div[role=\"main\"] { max-width: 600px !important; margin-left: auto !important;",
    "  margin-right: auto !important; padding-top: 0 !important; background: transparent !important; }",
    "article { background: transparent !important; border-bottom: none !important;",
    "  padding-bottom: 40px !important; }",
    "nav, div[role=\"navigation\"], header { display: none !important; width: 0 !important;",
    "  height: 0 !important; }",
    "aside, div[role=\"complementary\"] { display: none !important; }",
    "div[data-pagelet=\"story_tray\"], div[data-pagelet=\"IGDChatTabsRootContent\"] {",
    "  display: none !important; }",
  ].join("\n");
}

function noMedia(el) {
  return !el.querySelector("img, video, canvas");
}

function instagramRepaint() {
  var all = document.querySelectorAll("div, span, a, h1, h2, h3, p");
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    if (ownOverlayOrCurtain(el) || !noMedia(el)) continue;
    var style = getComputedStyle(el);
    var bg = style.backgroundColor;
    if (bg.indexOf("rgb(0, 0, 0)") === 0 || bg.indexOf("rgba(0, 0, 0") === 0 ||
        bg === "rgb(18, 18, 18)" || bg === "rgb(38, 38, 38)") {
      important(el, "background-color", "transparent");
    }
    var color = style.color;
    if (color === "rgb(255, 255, 255)" || color === "rgb(245, 245, 245)") {
      important(el, "color", "#1d1d1f");
    }
  }
}

function holdsArticle(el) {
  return el.tagName === "ARTICLE" || !!el.querySelector("article");
}

function instagramClean() {
  var vh = window.innerHeight;

  var navLabels = ["Domov", "Home", "Filmové pásy", "Reels", "Hľadať", "Search"];
  var svgs = document.querySelectorAll("svg[aria-label]");
  for (var s = 0; s < svgs.length; s++) {
    if (navLabels.indexOf(svgs[s].getAttribute("aria-label")) < 0) continue;
    var sideNav = null;
    var el = svgs[s];
    for (var up = 0; up < 20; up++) {
      el = el.parentElement;
      if (!el || el.tagName === "BODY" || el.tagName === "HTML") break;
      if (el.querySelector("main, article")) break;
      var box = el.getBoundingClientRect();
      if (box.height >= 0.7 * vh && box.width < 400) sideNav = el;
    }
    displayNone(sideNav, { width: "0" });
    break;
  }

  var switches = document.querySelectorAll("div, span, a");
  for (var t = 0; t < switches.length; t++) {
    var candidate = switches[t];
    var text = (candidate.textContent || "").replace(/\s+/g, " ").trim();
    if (text.length > 60 || !/Pre\s+vás|For\s+you/i.test(text) ||
        !/Sledované|Following/i.test(text)) continue;
    if (candidate.querySelector("article")) continue;
    var area = candidate.getBoundingClientRect();
    if (area.height > 200 || area.width < 50) continue;
    displayNone(candidate, { height: "0" });
  }

  var main = document.querySelector("main");
  if (main) {
    for (var i = 0; i < main.children.length; i++) {
      var column = main.children[i];
      if (column.children.length < 2) continue;
      var kids = Array.prototype.slice.call(column.children);
      var someHoldArticle = kids.some(holdsArticle);
      kids.forEach(function (kid) {
        if (!someHoldArticle || holdsArticle(kid)) return;
        var r = kid.getBoundingClientRect();
        if (r.width >= 50 && r.height >= 50) displayNone(kid, { width: "0" });
      });
    }
    var containers = main.querySelectorAll(":scope > div > div");
    for (var c = 0; c < containers.length; c++) {
      var parts = Array.prototype.slice.call(containers[c].children);
      if (parts.length < 2) continue;
      var feed = null;
      for (var p = 0; p < parts.length && !feed; p++) if (holdsArticle(parts[p])) feed = parts[p];
      if (!feed) continue;
      var feedRight = feed.getBoundingClientRect().right;
      parts.forEach(function (part) {
        if (part === feed || holdsArticle(part)) return;
        var r = part.getBoundingClientRect();
        if (r.width >= 100 && r.left >= feedRight - 10) displayNone(part, { width: "0" });
      });
    }
  }

  var actionLabels = ["Páči sa mi to", "Komentovať", "Zdieľať príspevok", "Like", "Comment",
    "Share Post", "Uložiť", "Save"];
  for (var a = 0; a < svgs.length; a++) {
    var label = svgs[a].getAttribute("aria-label") || "";
    var action = false;
    for (var l = 0; l < actionLabels.length && !action; l++) {
      action = label.indexOf(actionLabels[l]) >= 0;
    }
    if (action) displayNone(svgs[a].closest("section"));
  }

  var sponsoredWord = /^(sponzorované|sponsored|reklama)$/i;
  var articles = document.querySelectorAll("article");
  for (var n = 0; n < articles.length; n++) {
    var article = articles[n];
    if (article.__rhHidden) continue;
    var labelled = article.querySelectorAll("header span, header div, span[role]");
    var sponsored = false;
    for (var q = 0; q < labelled.length && !sponsored; q++) {
      sponsored = sponsoredWord.test(fullText(labelled[q]));
    }
    if (!sponsored) {
      var squashed = String(article.textContent || "").replace(/\s+/g, "").toLowerCase();
      sponsored = squashed.indexOf("sponzorované") >= 0 || squashed.indexOf("sponsored") >= 0;
    }
    if (sponsored) hide(article, "sponsored article");
  }

  var chats = document.querySelectorAll('div[data-pagelet="IGDChatTabsRootContent"]');
  for (var h = 0; h < chats.length; h++) hide(chats[h], "chat");

  if (document.body) {
    var everything = document.body.querySelectorAll("*");
    for (var w = 0; w < everything.length; w++) {
      if (bottomRightWidget(everything[w], "main, article")) displayNone(everything[w]);
    }
  }

  var divs = document.querySelectorAll("div");
  for (var d = 0; d < divs.length; d++) {
    var div = divs[d];
    if (ownOverlayOrCurtain(div) || !noMedia(div)) continue;
    var style = getComputedStyle(div);
    if (parseFloat(style.borderTopWidth) > 0 || parseFloat(style.borderBottomWidth) > 0) {
      important(div, "border-top", "none");
      important(div, "border-bottom", "none");
    }
  }
}

function instagram() {
  ["dark", "theme-dark", "__ig-dark-mode"].forEach(function (name) {
    document.documentElement.classList.remove(name);
    if (document.body) document.body.classList.remove(name);
  });
  addStyleSheet("rhovex-zen-style-ig", instagramStyle());
  instagramRepaint();
  window.__rhIgClean = instagramClean;
  try {
    window.__rhIgClean();
  } catch (e) {
    // the next evaluation tries again
  }
  observeOnce("__rhIgObserver", "__rhIgClean");
  liftCurtain(function () { return !!document.querySelector("article"); });
}

// ---- YouTube -----------------------------------------------------------------------------

var YT_HIDDEN = [
  "ytd-masthead", "#masthead-container", "#masthead", "tp-yt-app-header", "tp-yt-app-drawer",
  "#guide", "#guide-wrapper", "#guide-content", "ytd-mini-guide-renderer", "ytd-guide-renderer",
  "app-drawer", "ytd-pivot-bar-renderer", "#mini-guide", "ytd-feed-filter-chip-bar-renderer",
  "#chips", "#chips-wrapper", "yt-chip-cloud-renderer", "yt-chip-cloud-chip-renderer",
  "ytd-continuation-item-renderer", "ytd-show-more-renderer", "ytd-rich-shelf-renderer #title",
  "ytd-rich-shelf-renderer #title-container", "ytd-rich-section-renderer #title",
  "ytd-rich-shelf-renderer h2", "ytd-rich-section-renderer h2", "ytd-shelf-renderer h2",
  "ytd-ad-slot-renderer", "ytd-display-ad-renderer", "ytd-promoted-video-renderer",
  "ytd-in-feed-ad-layout-renderer", "ytd-reel-shelf-renderer", "#secondary",
];

function youtubeStyle() {
  return [
    "html, body, ytd-app { background: #f5f5f7 !important;",
    "  --yt-spec-base-background: #f5f5f7 !important; --yt-spec-raised-background: #ffffff !important;",
    "  --yt-spec-text-primary: #1d1d1f !important; --yt-spec-text-secondary: #86868b !important;",
    "  color-scheme: light !important; }",
    "ytd-masthead, #masthead-container, tp-yt-app-drawer, #guide, ytd-mini-guide-renderer,",
    "ytd-pivot-bar-renderer, yt-page-navigation-progress { display: none !important; }",
    "ytd-app { --ytd-persistent-guide-width: 0px !important; --app-drawer-width: 0px !important; }",
    "ytd-page-manager { margin-left: 0 !important; margin-top: 0 !important; }",
    "ytd-rich-shelf-renderer #title, ytd-rich-section-renderer #title,",
    "ytd-continuation-item-renderer, ytd-show-more-renderer,",
    "button[aria-label*=\"Zobraziť\"], button[aria-label*=\"Show more\"] { display: none !important; }",
    "ytd-feed-filter-chip-bar-renderer, yt-chip-cloud-renderer, [role=\"tablist\"] {",
    "  display: none !important; }",
    "ytd-ad-slot-renderer, ytd-display-ad-renderer, ytd-promoted-sparkles-web-renderer,",
    "ytd-promoted-video-renderer, ytd-in-feed-ad-layout-renderer, ytd-banner-promo-renderer,",
    "ytd-statement-banner-renderer, ytd-action-companion-ad-renderer, .ytp-ad-module,",
    ".ytp-ad-overlay-container, #player-ads { display: none !important; }",
    "ytd-reel-shelf-renderer, ytd-rich-shelf-renderer[is-shorts], ytd-shorts, [is-shorts] {",
    "  display: none !important; }",
    "ytd-browse #primary, ytd-two-column-browse-results-renderer, #primary {",
    "  max-width: 650px !important; margin-left: auto !important; margin-right: auto !important; }",
    "#secondary, ytd-watch-next-secondary-results-renderer, #related { display: none !important; }",
    "ytd-rich-grid-renderer #contents, ytd-rich-grid-row, ytd-rich-grid-row #contents {",
    "  display: block !important; }",
    "ytd-rich-item-renderer { display: block !important; width: 100% !important;",
    "  max-width: 650px !important; margin: 0 auto 30px !important; }",
  ].join("\n");
}

function youtube() {
  var path = location.pathname;
  if (path === "/" || path.indexOf("/feed/trending") === 0 || path.indexOf("/feed/explore") === 0 ||
      path.indexOf("/shorts") === 0) {
    if (CONFIG.youtubeSubscriptions) location.replace(String(CONFIG.youtubeSubscriptions));
    return;
  }
  var root = document.documentElement;
  root.removeAttribute("dark");
  root.setAttribute("dark", "false");

  if (!window.__rhYtNavHook) {
    window.__rhYtNavHook = true;
    window.addEventListener("yt-navigate-finish", function () {
      var bar = document.getElementById("rh-overlay");
      if (bar && bar.parentNode !== document.documentElement) document.documentElement.appendChild(bar);
      var app = document.querySelector("ytd-app");
      if (app) important(app, "padding-top", "110px");
    }, { passive: true });
  }

  addStyleSheet("rhovex-zen-style-yt", youtubeStyle());

  YT_HIDDEN.forEach(function (selector) {
    var found;
    try {
      found = document.querySelectorAll(selector);
    } catch (e) {
      return;
    }
    for (var i = 0; i < found.length; i++) {
      if (protectedElement(found[i])) continue;
      important(found[i], "display", "none");
      important(found[i], "width", "0");
      important(found[i], "height", "0");
    }
  });

  var app = document.querySelector("ytd-app");
  if (app) {
    important(app, "padding-top", "110px");
    app.removeAttribute("mini-guide-visible");
    app.removeAttribute("guide-persistent-and-visible");
  }
  if (document.body) {
    important(document.body, "padding-top", "0");
    important(document.body, "margin-top", "0");
  }
  var rows = document.querySelectorAll(
    "ytd-rich-grid-row, ytd-rich-grid-row #contents, ytd-rich-grid-renderer #contents");
  for (var r = 0; r < rows.length; r++) important(rows[r], "display", "block");
  var items = document.querySelectorAll("ytd-rich-item-renderer");
  for (var it = 0; it < items.length; it++) {
    important(items[it], "display", "block");
    important(items[it], "width", "100%");
    important(items[it], "max-width", "650px");
    important(items[it], "margin", "0 auto 30px");
  }

  var skip = document.querySelector(
    ".ytp-ad-skip-button, .ytp-skip-ad-button, .ytp-ad-skip-button-modern");
  if (skip) skip.click();
  if (document.querySelector(".ad-showing, .ytp-ad-player-overlay")) {
    var video = document.querySelector("video.html5-main-video");
    if (video && isFinite(video.duration) && video.duration > 0) {
      video.currentTime = video.duration;
      video.playbackRate = 16;
    }
  }

  liftCurtain(function () {
    return !!document.querySelector(
      "ytd-rich-grid-renderer ytd-rich-item-renderer, #primary.ytd-watch-flexy, ytd-channel-renderer");
  });
}

// ---- Each evaluation ---------------------------------------------------------------------

function evaluate() {
  installConsoleFilter();
  if (!window.__rhHeartbeatLogged) {
    window.__rhHeartbeatLogged = true;
    console.log("[RH] zen_script v3 running on:", HOST);
    setTimeout(function () { window.__rhHeartbeatLogged = false; }, 5000);
  }
  var diag = document.getElementById("rh-diag");
  if (diag && diag.parentNode) diag.parentNode.removeChild(diag);

  var current = networkOfHost(HOST);
  overlay(current);
  if (!current) return;

  var fb = networkById("fb");
  var ig = networkById("ig");
  var yt = networkById("yt");
  if (fb && HOST.indexOf(fb.domain) >= 0) facebook();
  else if (ig && HOST.indexOf(ig.domain) >= 0) instagram();
  else if (yt && HOST.indexOf(yt.domain) >= 0) youtube();
}

evaluate();
