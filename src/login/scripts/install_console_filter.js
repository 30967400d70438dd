// Sites print loud warnings against pasting code into the console: this drops them from
// console.log, .warn and .error. Safe to call any number of times in one document; only the
// first call wraps the console.
function installConsoleFilter() {
  if (window.__rhConsoleOverrideDone) return;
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
