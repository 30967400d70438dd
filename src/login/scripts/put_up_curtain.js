// The loading curtain over the whole page, unless one is up already: black, with a spinner,
// the wordmark and "Načítavanie...". Its content goes in through window.__rhSafeSetHTML;
// without that setter, as plain HTML text only when `plainWithoutSetter` is set. A page that
// forbids HTML text, or replaced the setter, gets the plain black curtain.
function putUpCurtain(plainWithoutSetter) {
  var root = document.documentElement;
  if (!root || document.getElementById("rh-curtain")) return;
  var curtain = document.createElement("div");
  curtain.id = "rh-curtain";
  curtain.style.cssText =
    "position:fixed;top:0;left:0;width:100vw;height:100vh;background:#000000;" +
    "z-index:2147483647;display:flex;flex-direction:column;align-items:center;" +
    "justify-content:center;font-family:'Manrope',-apple-system,BlinkMacSystemFont," +
    "'Segoe UI',Roboto,sans-serif;transition:opacity 0.8s ease";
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
    else if (plainWithoutSetter) curtain.innerHTML = html;
  } catch (e) {
    // no content: the black curtain still covers the page
  }
  root.appendChild(curtain);
  root.style.overflow = "hidden";
}
