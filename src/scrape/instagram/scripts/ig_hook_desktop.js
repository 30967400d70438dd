// The capture script of the hidden Instagram window. It runs at the start of every document,
// in the page's own world and before any of the page's scripts, and keeps the page's own
// data responses that hold a profile timeline, so that the extraction script can read the
// posts the page loaded for itself (window.__rhCap, an array of response texts).
//
// It must never disturb the page: every wrapper hands the page exactly what the page's own
// function gives, reads only a copy of a fetched response, and swallows every error of its
// own. Its only globals are __rhCapInstalled and __rhCap.
(function () {
  "use strict";
  var cap;
  try {
    if (window.__rhCapInstalled) return;
    window.__rhCapInstalled = true;
    cap = [];
    window.__rhCap = cap;
  } catch (e) {
    return;
  }

  var KEYS = [
    "polaris_timeline_connection",
    "xdt_api__v1__feed__user_timeline_graphql_connection",
    "edge_owner_to_timeline_media",
  ];
  var MIN_LENGTH = 200;
  var MAX_TOTAL = 4000000;
  var total = 0;

  // Keeps a response text when it is long enough, the budget is not spent yet and it holds
  // a timeline key. The budget is checked before the text is added, so the last text kept
  // may take the total past the limit; nothing is kept after that.
  function keep(text) {
    try {
      if (typeof text !== "string" || text.length < MIN_LENGTH || total > MAX_TOTAL) return;
      for (var i = 0; i < KEYS.length; i++) {
        if (text.indexOf(KEYS[i]) !== -1) {
          cap.push(text);
          total += text.length;
          return;
        }
      }
    } catch (e) {
      // never the page's problem
    }
  }

  function ignore() {}

  try {
    var pageFetch = window.fetch;
    if (typeof pageFetch === "function") {
      window.fetch = function fetch() {
        // Called with the caller's own receiver and arguments, so even a misuse fails
        // exactly as it would without this wrapper.
        var result = pageFetch.apply(this, arguments);
        try {
          if (result && typeof result.then === "function") {
            // Attached before the caller sees the promise, so the copy is taken before the
            // page can read the body.
            result.then(function (response) {
              try {
                response.clone().text().then(keep, ignore);
              } catch (e) {
                // a body that cannot be copied is simply not kept
              }
            }, ignore);
          }
        } catch (e) {
          // the page's promise goes back untouched
        }
        return result;
      };
    }
  } catch (e) {
    // fetch stays the page's own
  }

  try {
    var Xhr = window.XMLHttpRequest;
    var pageSend = Xhr && Xhr.prototype && Xhr.prototype.send;
    if (typeof pageSend === "function") {
      // A request object sent again (open, send, open, send) gets one listener only, which
      // then sees each of its loads once.
      var hooked = typeof WeakSet === "function" ? new WeakSet() : null;
      Xhr.prototype.send = function send() {
        try {
          var request = this;
          if (!hooked || !hooked.has(request)) {
            request.addEventListener("load", function () {
              try {
                // responseText throws for any responseType but text.
                var type = request.responseType;
                if (type === "" || type === "text") keep(request.responseText);
              } catch (e) {
                // not a text response
              }
            });
            if (hooked) hooked.add(request);
          }
        } catch (e) {
          // not a request the listener can be added to: the page's send decides what happens
        }
        return pageSend.apply(this, arguments);
      };
    }
  } catch (e) {
    // XMLHttpRequest stays the page's own
  }
})();
