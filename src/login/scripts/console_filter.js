// Prepares a network's page in its first seconds; safe to run any number of times in one
// document. Sites print loud warnings against pasting code into the console: those are
// dropped. Sites that enforce Trusted Types refuse plain HTML text, so a pass-through
// policy is made for the curtain. And the curtain goes up until the page cleaner sees the
// site's feed. The app puts install_console_filter.js and put_up_curtain.js before it.
(function () {
  installConsoleFilter();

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

  putUpCurtain(false);
})();
