// The extraction script of the hidden Instagram window, evaluated once after the profile page
// has loaded. It waits for the page to render and for its data to arrive (the responses the
// capture script kept in window.__rhCap, or script elements that embed them), finds the
// profile's timeline or user object, and answers once with the event "rh-ig-result":
//   {status, body, expected, token}
//   200  body: the envelope {data, rhDiag, rhAvatar?} as JSON text
//   204  body: a diagnostic line, "\n<!--HTML-->" and the page's HTML
//   -8   body: the exception that stopped the search
//   -9   body: why the first answer could not be emitted
// It runs as the body of an async function whose local `args` holds {user, token}, passed as
// data: the user name awaited and the token that only this window's answers carry.
(function () {
  "use strict";
  var USER = String(args.user);
  var TOKEN = String(args.token);
  var EVENT = "rh-ig-result";
  var POLARIS = "polaris_timeline_connection";
  var XDT = "xdt_api__v1__feed__user_timeline_graphql_connection";
  var USER_MEDIA = "edge_owner_to_timeline_media";
  var TIMELINE_KEYS = [POLARIS, XDT, USER_MEDIA];

  var HYDRATION_MS = 3000;
  var HYDRATION_STEP_MS = 200;
  var CAPTURE_MS = 10000;
  var CAPTURE_STEP_MS = 250;
  var SCROLL_AFTER_MS = 1500;
  var SCROLL_BY_PX = 600;
  var USER_DEPTH = 10;
  var TIMELINE_DEPTH = 25;
  var MIN_PARSE_LENGTH = 50;

  var hasOwn = Object.prototype.hasOwnProperty;

  function textOf(error) {
    try {
      return String(error);
    } catch (e) {
      return "unknown error";
    }
  }

  // Emits one answer (a JSON text). When the bridge refuses it, one more answer says why; a
  // refusal of that one is left to the native side's timeout.
  function sendText(text) {
    var payload;
    try {
      payload = JSON.parse(text);
    } catch (e) {
      return;
    }
    function reportFailure(error) {
      try {
        var isObject = payload !== null && typeof payload === "object";
        var again = window.__rhBridge.emit(EVENT, {
          status: -9,
          body: "emit failed: " + textOf(error),
          expected: isObject ? payload.expected : undefined,
          token: isObject ? payload.token : undefined,
        });
        if (again && typeof again.then === "function") again.then(null, function () {});
      } catch (e) {
        // nothing is left to tell
      }
    }
    try {
      var sent = window.__rhBridge.emit(EVENT, payload);
      if (sent && typeof sent.then === "function") sent.then(null, reportFailure);
    } catch (e) {
      reportFailure(e);
    }
  }
  // Own answers go through the function held here, whatever the page does to the global.
  window.__rhIgSend = sendText;

  function send(status, body) {
    sendText(JSON.stringify({ status: status, body: body, expected: USER, token: TOKEN }));
  }

  function sleep(ms) {
    return new Promise(function (resolve) {
      setTimeout(resolve, ms);
    });
  }

  // Instagram user names are ASCII; no other letter is folded.
  function asciiLower(text) {
    return text.replace(/[A-Z]+/g, function (m) {
      return m.toLowerCase();
    });
  }
  var USER_LOWER = asciiLower(USER);

  function scriptText(script) {
    var text = script.textContent;
    return typeof text === "string" ? text : "";
  }

  function captured() {
    var list = window.__rhCap;
    return Array.isArray(list) ? list.slice() : [];
  }

  function hydrated() {
    return !!(document.querySelector("article") || document.querySelector("main section"));
  }

  function dataArrived() {
    var list = window.__rhCap;
    if (Array.isArray(list) && list.length > 0) return true;
    var scripts = document.getElementsByTagName("script");
    for (var i = 0; i < scripts.length; i++) {
      var text = scriptText(scripts[i]);
      for (var k = 0; k < TIMELINE_KEYS.length; k++) {
        if (text.indexOf(TIMELINE_KEYS[k]) !== -1) return true;
      }
    }
    return false;
  }

  // The profile's user object: with requireMatch only the object of this user name that has
  // its timeline or its privacy flag; without, any object that has a timeline.
  function findUser(value, depth, requireMatch) {
    if (depth > USER_DEPTH || value === null || typeof value !== "object") return undefined;
    var i;
    if (Array.isArray(value)) {
      for (i = 0; i < value.length; i++) {
        var inElement = findUser(value[i], depth + 1, requireMatch);
        if (inElement !== undefined) return inElement;
      }
      return undefined;
    }
    if (requireMatch) {
      var name = value.username;
      if (typeof name === "string" && asciiLower(name) === USER_LOWER &&
          (value[USER_MEDIA] || value.is_private !== undefined)) {
        return value;
      }
    } else if (value[USER_MEDIA]) {
      return value;
    }
    var keys = Object.keys(value);
    for (i = 0; i < keys.length; i++) {
      var inMember = findUser(value[keys[i]], depth + 1, requireMatch);
      if (inMember !== undefined) return inMember;
    }
    return undefined;
  }

  function parseJson(text) {
    try {
      return { value: JSON.parse(text) };
    } catch (e) {
      return undefined;
    }
  }

  var ADDITIONAL_DATA = /__additionalDataLoaded\s*\(\s*(?:'[^'"]*'|"[^'"]*")\s*,\s*(\{[\s\S]*\})\s*\)/;
  var SHARED_DATA = /window\._sharedData\s*=\s*(\{[\s\S]*?\})\s*;/;

  // A script's or a response's data: the text itself when it is JSON, else the object handed
  // to __additionalDataLoaded(...) or assigned to window._sharedData.
  function parseText(text) {
    if (typeof text !== "string" || text.length < MIN_PARSE_LENGTH) return undefined;
    var first = text.charAt(0);
    if (first === "{" || first === "[") {
      var whole = parseJson(text);
      if (whole) return whole;
    }
    var patterns = [ADDITIONAL_DATA, SHARED_DATA];
    for (var i = 0; i < patterns.length; i++) {
      var match = patterns[i].exec(text);
      if (!match) continue;
      var inner = parseJson(match[1]);
      if (inner) return inner;
    }
    return undefined;
  }

  // The object that holds a timeline connection as its own member; JSON texts met on the way
  // are opened too.
  function findTimeline(value, depth) {
    if (depth > TIMELINE_DEPTH || value === null || value === undefined) return undefined;
    var i;
    if (typeof value === "string") {
      var first = value.charAt(0);
      if (value.length >= MIN_PARSE_LENGTH && (first === "{" || first === "[") &&
          (value.indexOf(POLARIS) !== -1 || value.indexOf(XDT) !== -1)) {
        var inner = parseJson(value);
        return inner ? findTimeline(inner.value, depth + 1) : undefined;
      }
      return undefined;
    }
    if (typeof value !== "object") return undefined;
    if (Array.isArray(value)) {
      for (i = 0; i < value.length; i++) {
        var inElement = findTimeline(value[i], depth + 1);
        if (inElement !== undefined) return inElement;
      }
      return undefined;
    }
    if (hasOwn.call(value, POLARIS) || hasOwn.call(value, XDT)) return value;
    var keys = Object.keys(value);
    for (i = 0; i < keys.length; i++) {
      var inMember = findTimeline(value[keys[i]], depth + 1);
      if (inMember !== undefined) return inMember;
    }
    return undefined;
  }

  // The text of the innermost {...} around `at`, for JSON embedded in a script that is not
  // JSON itself. Braces inside double-quoted strings do not count.
  function braceCut(text, at) {
    var open = [];
    var inString = false;
    var escaped = false;
    var target = -1;
    var targetDepth = -1;
    for (var i = 0; i < text.length; i++) {
      var ch = text.charCodeAt(i);
      if (inString) {
        if (escaped) escaped = false;
        else if (ch === 92) escaped = true; // backslash
        else if (ch === 34) inString = false; // double quote
        continue;
      }
      if (target < 0 && i >= at) {
        if (open.length === 0) return undefined;
        targetDepth = open.length - 1;
        target = open[targetDepth];
      }
      if (ch === 34) {
        inString = true;
      } else if (ch === 123) { // {
        open.push(i);
      } else if (ch === 125 && open.length > 0) { // }
        open.pop();
        if (target >= 0 && open.length === targetDepth) return text.slice(target, i + 1);
      }
    }
    return undefined;
  }

  function ogImage() {
    var metas = document.querySelectorAll('meta[property="og:image"]');
    for (var i = 0; i < metas.length; i++) {
      var content = metas[i].getAttribute("content");
      if (content) return content;
    }
    return undefined;
  }

  async function extract(started) {
    var hydrationStart = Date.now();
    while (!hydrated() && Date.now() - hydrationStart < HYDRATION_MS) {
      await sleep(HYDRATION_STEP_MS);
    }

    var captureStart = Date.now();
    while (!dataArrived()) {
      var waited = Date.now() - captureStart;
      if (waited >= CAPTURE_MS) break;
      if (waited > SCROLL_AFTER_MS) {
        // The page loads its posts as it is scrolled.
        try {
          window.scrollBy(0, SCROLL_BY_PX);
          window.dispatchEvent(new Event("scroll"));
        } catch (e) {
          // a page that cannot scroll still gets read
        }
      }
      await sleep(CAPTURE_STEP_MS);
    }

    var scripts = Array.prototype.slice.call(document.getElementsByTagName("script"));
    var texts = captured();
    var scriptResults = [];
    var capturedResults = [];
    var i;
    for (i = 0; i < scripts.length; i++) {
      var fromScript = parseText(scriptText(scripts[i]));
      if (fromScript) scriptResults.push(fromScript.value);
    }
    for (i = 0; i < texts.length; i++) {
      var fromCapture = parseText(texts[i]);
      if (fromCapture) capturedResults.push(fromCapture.value);
    }
    var allResults = scriptResults.concat(capturedResults);

    var envelope;
    var found;
    for (i = 0; !envelope && i < capturedResults.length; i++) {
      found = findTimeline(capturedResults[i], 0);
      if (found !== undefined) envelope = { data: found };
    }
    for (i = 0; !envelope && i < capturedResults.length; i++) {
      found = findUser(capturedResults[i], 0, false);
      if (found !== undefined) envelope = { data: { user: found } };
    }
    for (i = 0; !envelope && i < allResults.length; i++) {
      found = findUser(allResults[i], 0, true);
      if (found !== undefined) envelope = { data: { user: found } };
    }
    for (i = 0; !envelope && i < allResults.length; i++) {
      found = findUser(allResults[i], 0, false);
      if (found !== undefined) envelope = { data: { user: found } };
    }
    for (i = 0; !envelope && i < allResults.length; i++) {
      found = findTimeline(allResults[i], 0);
      if (found !== undefined) envelope = { data: found };
    }
    // Last, the timeline as a JSON object inside a script that is no JSON itself.
    var cutHits = 0;
    var cutParsed = 0;
    for (i = 0; !envelope && i < scripts.length; i++) {
      var raw = scriptText(scripts[i]);
      var at = raw.indexOf('"' + POLARIS + '"');
      if (at === -1) at = raw.indexOf('"' + XDT + '"');
      if (at === -1) continue;
      cutHits++;
      var cut = braceCut(raw, at);
      if (cut === undefined) continue;
      var object = parseJson(cut);
      if (!object) continue;
      cutParsed++;
      found = findTimeline(object.value, 0);
      if (found !== undefined) envelope = { data: found };
    }

    if (envelope) {
      envelope.rhDiag = "cap=" + texts.length + " capParsed=" + capturedResults.length +
        " waitMs=" + (Date.now() - captureStart) + " scripts=" + scripts.length;
      var avatar = ogImage();
      if (avatar !== undefined) envelope.rhAvatar = avatar;
      send(200, JSON.stringify(envelope));
      return;
    }
    send(204, "MISS: parsedScripts=" + allResults.length + " scripts=" + scripts.length +
      " title=" + JSON.stringify(document.title) + " cap=" + texts.length +
      " s4hits=" + cutHits + " s4parsed=" + cutParsed + " ms=" + (Date.now() - started) +
      "\n<!--HTML-->" + document.documentElement.outerHTML);
  }

  var started = Date.now();
  extract(started).then(null, function (error) {
    send(-8, "embed extract exception: " + textOf(error));
  });
})();
