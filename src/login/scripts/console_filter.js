// Prepares a network's page in its first seconds; safe to run any number of times in one
// document. Sites print loud warnings against pasting code into the console: those are
// dropped. Sites that enforce Trusted Types refuse plain HTML text, so a pass-through
// policy is made for the curtain. And the curtain goes up until the page cleaner sees the
// site's feed.
(function () {
  if (!window.__rhConsoleOverrideDone) {
    window.__rhConsoleOverrideDone = true;
    var patterns = [
      /self.?xss/i,
      /selfxss/i,
      /Stop!/,
      /funkcia prehliadača určená pre vývojárov/i,
      /This is a browser feature intended for developers/i,
    ];
    ["log", "warn", "error"].forEach(function (name) {
      var original = console[name];
      if (typeof original !== "function") return;
      console[name] = function () {
        var parts = [];
        for (var i = 0; i < arguments.length; i++) {
          parts.push(typeof arguments[i] === "string" ? arguments[i] : "");
        }
        var text = parts.join(" ");
        for (var j = 0; j < patterns.length; j++) if (patterns[j].test(text)) return undefined;
        return original.apply(console, arguments);
      };
    });
  }

  if (!window.__rhTrustedPolicy && window.trustedTypes &&
      typeof window.trustedTypes.createPolicy === "function") {
    try {
      window.__rhTrustedPolicy = window.trustedTypes.createPolicy("rh-policy", {
        createHTML: function (text) { return text; },
      });
    } catch (e) {
      // The page's policy forbids the name: plain HTML text is tried instead.
    }
  }

  if (!window.__rhSafeSetHTML) {
    window.__rhSafeSetHTML = function (element, html) {
      if (window.__rhTrustedPolicy) {
        try {
          element.innerHTML = window.__rhTrustedPolicy.createHTML(html);
          return true;
        } catch (e) {
          // fall through to plain text
        }
      }
      try {
        element.innerHTML = html;
        return true;
      } catch (e) {
        return false;
      }
    };
  }

  var root = document.documentElement;
  if (!root || document.getElementById("rh-curtain")) return;
  var curtain = document.createElement("div");
  curtain.id = "rh-curtain";
  curtain.style.cssText =
    "position:fixed;top:0;left:0;width:100vw;height:100vh;background:#000000;" +
    "z-index:2147483647;display:flex;flex-direction:column;align-items:center;" +
    "justify-content:center;font-family:'Manrope', -apple-system, BlinkMacSystemFont, " +
    "\"Segoe UI\", Roboto, sans-serif;transition:opacity 0.8s ease";
  var html =
    "<style>@keyframes rh-spin{from{transform:rotate(0deg)}to{transform:rotate(360deg)}}</style>" +
    "<div style=\"width:40px;height:40px;border:4px solid rgba(255,255,255,0.15);" +
    "border-top-color:#4061ad;border-radius:50%;animation:rh-spin 1s linear infinite;" +
    "margin-bottom:20px\"></div>" +
    "<h2 style=\"margin:0;font-family:'Manrope',sans-serif;font-size:24px;font-weight:700;" +
    "letter-spacing:-0.02em;color:#ffffff\">Ravlo<span style=\"font-family:'Fraunces'," +
    "Georgia,serif;font-style:italic;font-weight:600;background:linear-gradient(110deg," +
    "#4061ad 0%,#6059a7 45%,#2fbebe 100%);-webkit-background-clip:text;background-clip:text;" +
    "color:transparent\">Hub</span></h2>" +
    "<div style=\"margin-top:8px;font-size:12px;text-transform:uppercase;font-weight:600;" +
    "letter-spacing:1px;color:rgba(255,255,255,0.55)\">Načítavanie...</div>";
  try {
    if (typeof window.__rhSafeSetHTML === "function") window.__rhSafeSetHTML(curtain, html);
  } catch (e) {
    // The page replaced the setter: the plain black curtain still covers it.
  }
  root.appendChild(curtain);
  root.style.overflow = "hidden";
})();
