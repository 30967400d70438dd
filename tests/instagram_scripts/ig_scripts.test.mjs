// The hidden Instagram window's page scripts, in Debian's chromium: the capture script is an
// init script of every document, the extraction script (with the user name put in) is
// evaluated once the profile page has loaded, and the app's bridge is a stub that records
// what the page emits. Every request is answered here from in-process routes of a fake
// https://www.instagram.test: nothing leaves the process. Page time is Playwright's clock,
// so the extraction script's waits (3 s + 10 s at most) pass without being sat through.
//   RH_SOURCE_DIR=<repository> node --test tests/instagram_scripts/ig_scripts.test.mjs
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { pathToFileURL } from "node:url";

const root = process.env.RH_SOURCE_DIR ?? path.resolve(import.meta.dirname, "../..");
const playwrightPath = path.join(root, "ui/node_modules/playwright-core/index.mjs");
const CHROMIUM = "/usr/bin/chromium";
const scriptsDir = path.join(root, "src/scrape/instagram/scripts");
const ORIGIN = "https://www.instagram.test";
const USER = "some.user_1";

const POLARIS = "polaris_timeline_connection";
const XDT = "xdt_api__v1__feed__user_timeline_graphql_connection";
const USER_MEDIA = "edge_owner_to_timeline_media";

const skip = !existsSync(CHROMIUM) || !existsSync(playwrightPath)
  ? "needs /usr/bin/chromium and ui/node_modules/playwright-core"
  : false;

const hookText = readFileSync(path.join(scriptsDir, "ig_hook_desktop.js"), "utf8");
const extractTemplate = readFileSync(path.join(scriptsDir, "ig_extract_desktop.js"), "utf8");
const TOKEN = "f".repeat(64);
// Runs the extraction as the app does: the body of an async function with `args` as data.
const runExtraction = (page, user) =>
  page.evaluate(
    ({ body, args }) => new (Object.getPrototypeOf(async function () {}).constructor)("args", body)(args),
    { body: extractTemplate, args: { user, token: TOKEN } },
  );

let browser;

before(async () => {
  if (skip) return;
  const { chromium } = await import(pathToFileURL(playwrightPath).href);
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});

after(async () => {
  await browser?.close();
});

// ---- fixture data -------------------------------------------------------------------------

const timelineParent = (key, codes) => ({
  [key]: {
    edges: codes.map((code, i) => ({
      node: { code, media_type: 1, taken_at: 1714550000 + i, caption: { text: `post ${code}` },
      display_uri: `https://cdn.instagram.test/${code}.jpg` },
    })),
    page_info: { has_next_page: false },
  },
});

const userObject = (username, extra = {}) => ({
  username,
  id: "1234567",
  profile_pic_url: "https://cdn.instagram.test/pic.jpg",
  ...extra,
});

const withMedia = (codes) => ({
  [USER_MEDIA]: {
    count: codes.length,
    edges: codes.map((shortcode) => ({
      node: { shortcode, display_url: `https://cdn.instagram.test/${shortcode}.jpg`, is_video: false },
    })),
  },
});

// A JSON text of exactly `length` characters holding `key` (or no timeline key at all).
function responseOfLength(length, key = POLARIS) {
  const head = key ? `{"data":{"${key}":{"edges":[]}},"pad":"` : `{"data":{"nothing":{"edges":[]}},"pad":"`;
  const tail = `"}`;
  assert.ok(length >= head.length + tail.length, "fixture too short for its key");
  return head + "x".repeat(length - head.length - tail.length) + tail;
}

const json = (value) => JSON.stringify(value);
const jsonScript = (value) => `<script type="application/json">${json(value)}</script>`;

function profilePage({ title = "Instagram", head = "", body = "<main><section></section></main>" } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${head}</head>` +
    `<body>${body}</body></html>`;
}

// ---- the harness --------------------------------------------------------------------------

// The app's bridge as the page sees it: emit records a copy of what the bridge would carry
// and resolves, or refuses the way `mode` says.
function bridgeStub(mode) {
  const emits = [];
  window.__testEmits = emits;
  window.__rhBridge = {
    emit(event, payload) {
      emits.push({ event, payload: JSON.parse(JSON.stringify(payload)) });
      if (mode === "reject-first" && emits.length === 1) return Promise.reject("payload too large");
      if (mode === "throw-first" && emits.length === 1) throw new Error("bridge gone");
      if (mode === "refuse-all") return Promise.reject("not permitted");
      return Promise.resolve(null);
    },
  };
}

// A page of the fake site. `routes` maps a path to an answer ({status, type, body, headers},
// a text, or "abort"); anything else is refused.
async function openPage({ routes, hook = true, bridge = "record" }) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.clock.install({ time: new Date("2024-05-01T10:00:00Z") });
  await page.addInitScript(bridgeStub, bridge);
  if (hook) await page.addInitScript(hookText);
  const inFlight = new Set();
  page.on("request", (r) => inFlight.add(r));
  page.on("requestfinished", (r) => inFlight.delete(r));
  page.on("requestfailed", (r) => inFlight.delete(r));
  await page.route("**/*", (route) => {
    const u = new URL(route.request().url());
    const answer = u.origin === ORIGIN ? routes[u.pathname] : undefined;
    if (answer === undefined || answer === "abort") return route.abort();
    const { status = 200, type = "text/html; charset=utf-8", body, headers = {} } =
      typeof answer === "string" ? { body: answer } : answer;
    return route.fulfill({ status, contentType: type, body, headers });
  });
  return { page, context, inFlight };
}

// Advances page time in small steps until the page has emitted `count` answers. While a
// request of the page is on the wire page time stands still, so a response is never
// outrun by the waits it is meant to end.
async function answers({ page, inFlight }, count = 1) {
  for (let step = 0; step < 400; step++) {
    const emits = await page.evaluate(() => window.__testEmits.slice());
    if (emits.length >= count) return emits;
    if (inFlight.size > 0) {
      await sleep(5);
      continue;
    }
    await page.clock.runFor(250);
  }
  assert.fail(`no ${count} answer(s) from the page`);
}

async function capturesReach(page, count) {
  for (let i = 0; i < 2000; i++) {
    if ((await page.evaluate(() => window.__rhCap.length)) >= count) return;
    await sleep(5);
  }
  assert.fail(`the page never captured ${count} response(s)`);
}

// Opens the profile, runs the extraction as the app does after the first load and returns
// the answers and the page.
async function extractFrom(html, { routes = {}, bridge, captures = 0, user = USER, count = 1 } = {}) {
  const opened = await openPage({ routes: { [`/${user}/`]: html, ...routes }, bridge });
  await opened.page.goto(`${ORIGIN}/${user}/`);
  if (captures) await capturesReach(opened.page, captures);
  await runExtraction(opened.page, user);
  const emits = await answers(opened, count);
  return { ...opened, emits };
}

function found(emits) {
  assert.equal(emits.length, 1);
  const [{ event, payload }] = emits;
  assert.equal(event, "rh-ig-result");
  assert.equal(payload.expected, USER);
  assert.equal(payload.token, TOKEN);
  assert.equal(payload.status, 200, `not found: ${String(payload.body).slice(0, 300)}`);
  return JSON.parse(payload.body);
}

// ---- where the profile's data is found ----------------------------------------------------

describe("the extraction finds the profile", { skip }, () => {
  const xdtTimeline = timelineParent(XDT, ["C1aaaa", "C2bbbb"]);
  // The response the profile page asks for: the timeline parent under "data".
  const graphqlResponse = json({ data: xdtTimeline, extensions: { is_final: true } });
  const onScrollFetch = `<script>
    window.addEventListener("scroll", function () {
      if (window.pageFetched) return;
      window.pageFetched = true;
      fetch("/graphql/query", { method: "POST" }).then(function (r) { return r.json(); })
        .then(function (v) { window.pageGot = v; });
    });</script>`;
  const otherUserWithMedia = { data: { user: userObject("someone_else", withMedia(["Z9zzzz"])) } };

  const cases = [
    {
      name: "timeline only in a response the page fetches when scrolled",
      html: profilePage({ head: '<meta property="og:image" content="https://cdn.instagram.test/og.jpg">',
        body: `<main><section></section></main><div style="height:5000px"></div>${onScrollFetch}` }),
      routes: { "/graphql/query": { type: "application/json", body: graphqlResponse } },
      data: xdtTimeline,
      diag: /^cap=1 capParsed=1 waitMs=\d+ scripts=1$/,
      avatar: "https://cdn.instagram.test/og.jpg",
      check: async (page) => assert.deepEqual(await page.evaluate(() => window.pageGot), JSON.parse(graphqlResponse)),
    },
    {
      name: "a captured timeline wins over a user object embedded in the page",
      html: profilePage({ body: `<main><section></section></main>${jsonScript(otherUserWithMedia)}` +
        `${jsonScript({ user: userObject("Some.User_1", { is_private: false }) })}` +
        `<script>fetch("/graphql/query")</script>` }),
      routes: { "/graphql/query": { type: "application/json", body: graphqlResponse } },
      captures: 1,
      data: xdtTimeline,
      diag: /^cap=1 capParsed=1 waitMs=\d+ scripts=3$/,
    },
    {
      name: "a captured user object with a timeline, whoever's it is",
      html: profilePage({ body: `<main><section></section></main><script>fetch("/api/v1/users/web_profile_info/")</script>` }),
      routes: { "/api/v1/users/web_profile_info/": { type: "application/json", body: json(otherUserWithMedia) } },
      captures: 1,
      data: { user: otherUserWithMedia.data.user },
    },
    {
      name: "a page embedding only the profile's user object, private, with the name in other case",
      html: profilePage({ body: `<main><section></section></main><div style="height:3000px"></div>` +
        jsonScript({ require: [["a", { user: userObject("Some.User_1", { is_private: true, full_name: "S" }) }]] }) }),
      data: { user: userObject("Some.User_1", { is_private: true, full_name: "S" }) },
      diag: /^cap=0 capParsed=0 waitMs=\d+ scripts=1$/,
    },
    {
      name: "the profile's own user object wins over another user's with a timeline",
      html: profilePage({ body: jsonScript(otherUserWithMedia) +
        jsonScript({ users: [userObject("not_me", { is_private: true }), userObject(USER, { is_private: false })] }) }),
      data: { user: userObject(USER, { is_private: false }) },
    },
    {
      name: "another user's object with a timeline when the profile's own is nowhere",
      html: profilePage({ body: jsonScript({ graphql: otherUserWithMedia.data }) }),
      data: { user: otherUserWithMedia.data.user },
    },
    {
      name: "__additionalDataLoaded(...) in a plain script",
      html: profilePage({ body: `<script>
        window.__additionalDataLoaded = function () {};
        window.__additionalDataLoaded  ( "/some.user_1/" ,
          ${json({ graphql: { user: userObject(USER, withMedia(["A1aaaa"])) } })} ) ;
      </script>` }),
      data: { user: userObject(USER, withMedia(["A1aaaa"])) },
    },
    {
      name: "window._sharedData = {...}; followed by more code",
      html: profilePage({ body: `<script>window._sharedData = ${json({ entry_data: { ProfilePage: [
        { graphql: { user: userObject(USER, withMedia(["B1bbbb"])) } }] } })};window.__other = {"x":{"y":1}};</script>` }),
      data: { user: userObject(USER, withMedia(["B1bbbb"])) },
    },
    {
      name: "a timeline inside a JSON text inside a script's JSON",
      html: profilePage({ body: jsonScript({ require: [["ScheduledServerJS", "handle", null,
        [{ payload: json({ data: timelineParent(POLARIS, ["P1pppp"]) }) }]]] }) }),
      data: timelineParent(POLARIS, ["P1pppp"]),
    },
    {
      name: "a timeline object cut out of a script that is no JSON, braces in strings ignored",
      html: profilePage({ body: `<script>requireLazy(["Relay"], function (r) {
        var note = "a } brace, a \\" quote and a { brace";
        r.handle({"__bbox":{"result":{"data":{"${XDT}":{"edges":[{"node":{"code":"S6ssss",
          "caption":{"text":"say \\"}\\" and }}"}}}]},"extensions":{}}}}});
      });</script>` }),
      data: { [XDT]: { edges: [{ node: { code: "S6ssss", caption: { text: 'say "}" and }}' } } }] }, extensions: {} },
    },
    {
      name: "a cut looks for the polaris key before the other one",
      html: profilePage({ body: `<script>var early = {"${XDT}": null};
        handle({"${POLARIS}":{"edges":[]},"pad":"${"p".repeat(60)}"});</script>` }),
      data: { [POLARIS]: { edges: [] }, pad: "p".repeat(60) },
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const { context, page, emits } = await extractFrom(c.html, { routes: c.routes, captures: c.captures });
      try {
        const envelope = found(emits);
        assert.deepEqual(envelope.data, c.data);
        assert.equal(typeof envelope.rhDiag, "string");
        if (c.diag) assert.match(envelope.rhDiag, c.diag);
        assert.equal(envelope.rhAvatar, c.avatar);
        await c.check?.(page);
      } finally {
        await context.close();
      }
    });
  }
});

// ---- misses and failures ------------------------------------------------------------------

describe("the extraction's other answers", { skip }, () => {
  const missCases = [
    {
      name: "a bare page, after both waits and the scrolls",
      html: profilePage({ body: '<div id="tall" style="height:4000px"></div>' }),
      line: /^MISS: parsedScripts=0 scripts=0 title="Instagram" cap=0 s4hits=0 s4parsed=0 ms=\d+$/,
      scrolled: true,
    },
    {
      name: "a page with near misses of every kind",
      html: profilePage({
        title: 'Profile "quoted" • Instagram',
        body: `<main><section id="grid"></section></main>` +
          jsonScript({ config: { viewer: null, padding: "c".repeat(60) } }) +
          `<script>var broken = {"${POLARIS}": {"edges": [</script>` +
          `<script>track({"event":"${XDT}"});</script>` +
          `<script>fetch("/graphql/query")</script>`,
      }),
      // kept (it holds a key), but no JSON the parser can read
      routes: { "/graphql/query": { type: "text/javascript", body: "for (;;);" + responseOfLength(300, XDT) } },
      captures: 1,
      line: /^MISS: parsedScripts=1 scripts=4 title="Profile \\"quoted\\" • Instagram" cap=1 s4hits=2 s4parsed=1 ms=\d+$/,
    },
  ];

  for (const c of missCases) {
    test(`a miss: ${c.name}`, async () => {
      const { context, page, emits } = await extractFrom(c.html, { routes: c.routes, captures: c.captures });
      try {
        assert.equal(emits.length, 1);
        const { status, body, expected } = emits[0].payload;
        assert.equal(status, 204);
        assert.equal(expected, USER);
        const cut = body.indexOf("\n<!--HTML-->");
        assert.ok(cut > 0, "the marker between the line and the HTML");
        assert.match(body.slice(0, cut), c.line);
        assert.equal(body.slice(cut + "\n<!--HTML-->".length),
          await page.evaluate(() => document.documentElement.outerHTML));
        if (c.scrolled) assert.ok(await page.evaluate(() => window.scrollY) > 0, "the page was scrolled");
      } finally {
        await context.close();
      }
    });
  }

  test("an exception while searching is answered with -8", async () => {
    const html = profilePage({ body: `<script>
      document.querySelector = function () { throw new Error("page broke querySelector"); };
    </script>` });
    const { context, emits } = await extractFrom(html);
    try {
      assert.deepEqual(emits.map((e) => e.payload), [{
        status: -8, body: "embed extract exception: Error: page broke querySelector", expected: USER, token: TOKEN,
      }]);
    } finally {
      await context.close();
    }
  });

  const page = profilePage({ body: jsonScript({ user: userObject(USER, withMedia(["E1eeee"])) }) });
  const refusals = [
    { bridge: "reject-first", why: "payload too large" },
    { bridge: "throw-first", why: "Error: bridge gone" },
    { bridge: "refuse-all", why: "not permitted" },
  ];
  for (const { bridge, why } of refusals) {
    test(`a refused answer is followed by one -9 report (bridge: ${bridge})`, async () => {
      const opened = await extractFrom(page, { bridge, count: 2 });
      try {
        const [first, second] = opened.emits.map((e) => e.payload);
        assert.equal(first.status, 200);
        assert.deepEqual(second, { status: -9, body: `emit failed: ${why}`, expected: USER, token: TOKEN });
        // Nothing follows, not even when the report itself is refused.
        await opened.page.clock.runFor(20000);
        assert.equal(await opened.page.evaluate(() => window.__testEmits.length), 2);
      } finally {
        await opened.context.close();
      }
    });
  }

  test("__rhIgSend emits a JSON text as its value and drops anything else", async () => {
    const opened = await extractFrom(page);
    try {
      const emitted = await opened.page.evaluate(() => {
        window.__testEmits.length = 0;
        window.__rhIgSend("{not json");
        window.__rhIgSend('{"status":200,"body":"x","expected":"u"}');
        return window.__testEmits;
      });
      assert.deepEqual(emitted, [{ event: "rh-ig-result", payload: { status: 200, body: "x", expected: "u" } }]);
    } finally {
      await opened.context.close();
    }
  });
});

// ---- the capture script -------------------------------------------------------------------

describe("the capture script", { skip }, () => {
  const labPage = profilePage({ body: "<p>lab</p>" });

  async function lab(routes, { hook = true } = {}) {
    const opened = await openPage({ routes: { "/lab/": labPage, "/r/short": "ok", ...routes }, hook });
    await opened.page.goto(`${ORIGIN}/lab/`);
    return opened;
  }

  // A full round trip through the network: a copy read for an earlier response is in by then.
  const settle = (page) => page.evaluate(async () => {
    for (let i = 0; i < 2; i++) await (await fetch("/r/short")).text();
  });

  test("keeps only responses of 200 characters or more that hold a timeline key", async () => {
    const cases = [
      { path: "/r/199", body: responseOfLength(199), via: "fetch", kept: false },
      { path: "/r/200", body: responseOfLength(200), via: "fetch", kept: true },
      { path: "/r/199x", body: responseOfLength(199), via: "xhr", kept: false },
      { path: "/r/200x", body: responseOfLength(200, XDT), via: "xhr", kept: true },
      { path: "/r/user", body: responseOfLength(5000, USER_MEDIA), via: "fetch", kept: true },
      { path: "/r/nokey", body: responseOfLength(5000, null), via: "fetch", kept: false },
      { path: "/r/nokeyx", body: responseOfLength(5000, null), via: "xhr", kept: false },
    ];
    const routes = Object.fromEntries(cases.map((c) => [c.path, { type: "application/json", body: c.body }]));
    const { page, context } = await lab(routes);
    try {
      for (const c of cases) {
        const before = await page.evaluate(() => window.__rhCap.length);
        await page.evaluate(async ({ path, via }) => {
          if (via === "fetch") {
            await (await fetch(path)).text();
          } else {
            await new Promise((resolve) => {
              const x = new XMLHttpRequest();
              x.open("GET", path);
              x.addEventListener("loadend", resolve);
              x.send();
            });
          }
        }, c);
        await settle(page);
        const now = await page.evaluate(() => window.__rhCap.slice(-1)[0]);
        assert.equal(await page.evaluate(() => window.__rhCap.length), before + (c.kept ? 1 : 0), c.path);
        if (c.kept) assert.equal(now, c.body, c.path);
      }
    } finally {
      await context.close();
    }
  });

  test("stops keeping once the kept texts pass 4,000,000 characters", async () => {
    // 3,999,800 + 200 is exactly the limit, which is not past it: the next one is still kept.
    const sizes = [3999800, 200, 200, 200, 300];
    const routes = Object.fromEntries(sizes.map((n, i) => [`/r/${i}`, { type: "application/json", body: responseOfLength(n) }]));
    const { page, context } = await lab(routes);
    try {
      for (let i = 0; i < sizes.length; i++) {
        await page.evaluate(async (p) => { await (await fetch(p)).text(); }, `/r/${i}`);
        await settle(page);
      }
      assert.deepEqual(await page.evaluate(() => window.__rhCap.map((t) => t.length)), [3999800, 200, 200]);
    } finally {
      await context.close();
    }
  });

  test("is installed once per document and adds no globals but its two", async () => {
    const body = responseOfLength(400);
    const { page, context } = await lab({ "/r/t": { type: "application/json", body } }, { hook: false });
    try {
      const added = await page.evaluate((text) => {
        const before = new Set(Object.getOwnPropertyNames(window));
        (0, eval)(text);
        return Object.getOwnPropertyNames(window).filter((n) => !before.has(n)).sort();
      }, hookText);
      assert.deepEqual(added, ["__rhCap", "__rhCapInstalled"]);

      await page.evaluate(async () => { await (await fetch("/r/t")).text(); });
      await capturesReach(page, 1);
      const again = await page.evaluate(async (text) => {
        const cap = window.__rhCap;
        (0, eval)(text);
        await (await fetch("/r/t")).text();
        const x = new XMLHttpRequest();
        x.open("GET", "/r/t");
        await new Promise((resolve) => { x.onloadend = resolve; x.send(); });
        return { same: cap === window.__rhCap };
      }, hookText);
      assert.ok(again.same, "a second run keeps the first run's captures");
      await settle(page);
      assert.equal(await page.evaluate(() => window.__rhCap.length), 3);
    } finally {
      await context.close();
    }
  });

  test("the extraction script adds only __rhIgSend", async () => {
    const { page, context } = await lab({}, { hook: false });
    try {
      const added = await page.evaluate(({ body, args }) => {
        const before = new Set(Object.getOwnPropertyNames(window));
        new (Object.getPrototypeOf(async function () {}).constructor)("args", body)(args);
        return Object.getOwnPropertyNames(window).filter((n) => !before.has(n));
      }, { body: extractTemplate, args: { user: USER, token: TOKEN } });
      assert.deepEqual(added, ["__rhIgSend"]);
    } finally {
      await context.close();
    }
  });

  // What the page's own code sees of its requests; run once with the capture script and once
  // without, it must come out the same.
  async function pageSees(page) {
    return page.evaluate(async () => {
      const seen = {};
      const describeResponse = async (r) => ({
        isResponse: r instanceof Response, status: r.status, ok: r.ok, url: r.url,
        type: r.headers.get("content-type"), fixture: r.headers.get("x-fixture"),
        text: await r.text(), bodyUsed: r.bodyUsed,
      });
      const outcome = async (promise) => {
        try {
          return { resolved: await promise };
        } catch (e) {
          return { rejected: e && e.name };
        }
      };
      const asPromise = fetch("/r/timeline");
      seen.isPromise = asPromise instanceof Promise;
      seen.text = await describeResponse(await asPromise);
      seen.json = await (await fetch("/r/timeline")).json();
      seen.notFound = await describeResponse(await fetch("/r/missing"));
      seen.posted = await describeResponse(await fetch(new Request("/r/echo", { method: "POST", body: "hello" })));
      const unbound = window.fetch;
      seen.unbound = await describeResponse(await unbound("/r/timeline"));
      seen.refused = await outcome(fetch("/r/refused"));
      let wrongThis;
      try {
        wrongThis = fetch.call({}, "/r/timeline");
        seen.wrongThisSync = "returned";
      } catch (e) {
        seen.wrongThisSync = e.name;
      }
      seen.wrongThis = wrongThis ? await outcome(wrongThis.then(() => "resolved")) : null;
      const streamed = await fetch("/r/timeline");
      const reader = streamed.body.getReader();
      let length = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        length += value.length;
      }
      seen.streamedLength = length;

      const xhr = (responseType, path, async = true) => new Promise((resolve) => {
        const x = new XMLHttpRequest();
        const events = [];
        x.open("GET", path, async);
        if (async) x.responseType = responseType;
        x.addEventListener("load", () => events.push("listener"));
        x.onload = () => events.push("onload");
        x.onloadend = () => {
          let response;
          if (x.responseType === "json") response = JSON.stringify(x.response);
          else if (x.responseType === "arraybuffer") response = x.response.byteLength;
          else if (x.responseType === "blob") response = x.response.size;
          else if (x.responseType === "document") response = x.response && x.response.documentElement.nodeName;
          else response = x.response;
          let text;
          try {
            text = x.responseText;
          } catch (e) {
            text = e.name;
          }
          resolve({ status: x.status, responseType: x.responseType, response, text, events });
        };
        x.send();
      });
      seen.xhr = {};
      for (const type of ["", "text", "json", "arraybuffer", "blob", "document"]) {
        seen.xhr[type || "default"] = await xhr(type, type === "document" ? "/lab/" : "/r/timeline");
      }
      seen.xhrSync = await xhr("", "/r/timeline", false);
      seen.xhrMissing = await xhr("text", "/r/missing");

      // One request object sent twice.
      const reused = new XMLHttpRequest();
      const texts = [];
      for (const p of ["/r/timeline", "/r/echo"]) {
        await new Promise((resolve) => {
          reused.open("GET", p);
          reused.onloadend = resolve;
          reused.send();
        });
        texts.push(reused.responseText.length);
      }
      seen.reused = texts;
      return seen;
    });
  }

  test("the page's fetch and XMLHttpRequest results are unchanged", async () => {
    const timeline = responseOfLength(600, XDT);
    const routes = {
      "/r/timeline": { type: "application/json", body: timeline, headers: { "x-fixture": "timeline" } },
      "/r/echo": { type: "text/plain", body: responseOfLength(250, POLARIS) },
      "/r/missing": { status: 404, type: "text/plain", body: "missing" },
      "/r/refused": "abort",
    };
    const plain = await lab(routes, { hook: false });
    const hooked = await lab(routes);
    try {
      const without = await pageSees(plain.page);
      const withHook = await pageSees(hooked.page);
      assert.deepEqual(withHook, without);
      assert.equal(without.text.text, timeline);
      // And the capture script did see the page's traffic meanwhile: 4 fetches and 4 text XHR
      // loads of the timeline, 1 fetch and 1 XHR load of the echo.
      await settle(hooked.page);
      assert.equal(await hooked.page.evaluate(() => window.__rhCap.length), 10);
    } finally {
      await plain.context.close();
      await hooked.context.close();
    }
  });
});
