// The page cleaner and the login page scripts, exactly as the app evaluates them
// (rh-page-scripts prints them), in Debian's chromium against fixture pages shaped like the
// three sites (tests/fixtures/login/). Every request the pages make is answered here from
// the fixtures: nothing leaves the process, not even to loopback.
//   RH_PAGE_SCRIPTS=<build>/tests/rh-page-scripts RH_SOURCE_DIR=<repository> \
//     node --test tests/cleaner/cleaner.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

const root = process.env.RH_SOURCE_DIR ?? path.resolve(import.meta.dirname, "../..");
const tool = process.env.RH_PAGE_SCRIPTS;
const playwrightPath = path.join(root, "ui/node_modules/playwright-core/index.mjs");
const CHROMIUM = "/usr/bin/chromium";
const fixtures = path.join(root, "tests/fixtures/login");

const SITES = {
  facebookWeb: "https://www.facebook.test",
  facebookDomain: "facebook.test",
  instagramWeb: "https://www.instagram.test",
  instagramDomain: "instagram.test",
  youtubeWeb: "https://www.youtube.test",
  youtubeDomain: "youtube.test",
  googleAccounts: "https://accounts.google.test",
};

// One second of silence: the ad the player shows.
function wav() {
  const rate = 8000;
  const data = Buffer.alloc(rate * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// host + path -> fixture file
const PAGES = {
  "www.facebook.test/": "facebook.html",
  "http://www.facebook.test/": "facebook.html",
  "www.instagram.test/": "instagram.html",
  "www.youtube.test/feed/subscriptions": "youtube.html",
  "www.youtube.test/": "youtube.html",
  "www.example.test/": "other.html",
};

let browser;
let scripts;
let work;
const skip = !tool || !existsSync(CHROMIUM) || !existsSync(playwrightPath)
  ? "needs rh-page-scripts, /usr/bin/chromium and ui/node_modules/playwright-core"
  : false;

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(tmpdir(), "rh-cleaner-"));
  const settings = path.join(work, "settings.json");
  writeFileSync(settings, JSON.stringify(SITES));
  scripts = JSON.parse(execFileSync(tool, { env: { ...process.env, RAVLOHUB_SETTINGS: settings } }));
  const { chromium } = await import(pathToFileURL(playwrightPath).href);
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--autoplay-policy=no-user-gesture-required"],
  });
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A page at `url` served from the fixtures; anything else the page asks for is refused.
async function open(url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(m.text()));
  await page.route("**/*", (route) => {
    const u = new URL(route.request().url());
    if (u.pathname === "/media/ad.wav") {
      return route.fulfill({ status: 200, contentType: "audio/wav", body: wav() });
    }
    const file = PAGES[`${u.protocol === "http:" ? "http://" : ""}${u.host}${u.pathname}`];
    if (!file) return route.abort();
    return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8",
      body: readFileSync(path.join(fixtures, file)) });
  });
  await page.goto(url);
  return { page, context, consoleLines };
}

const run = (page, script) => page.evaluate(script);
const hidden = (page, selector) => page.$eval(selector, (el) => getComputedStyle(el).display === "none");
const shown = async (page, selector) => !(await hidden(page, selector));
const curtainGone = (page) => page.waitForFunction(() => !document.getElementById("rh-curtain"));

describe("on Facebook", { skip }, () => {
  test("the curtain stays until the feed, the bar comes, and the page is one calm column", async () => {
    const { page, context } = await open("https://www.facebook.test/");
    await run(page, scripts.backLinkPass);
    assert.equal(await page.evaluate(() => window.__RH_BACK_URL), "rhapp://localhost");
    await run(page, scripts.zenPass);
    const bar = await page.$eval("#rh-overlay", (b) => ({
      active: b.dataset.rhActive,
      networks: [...b.querySelectorAll("[data-rh-nav]")].map((n) => n.getAttribute("data-rh-nav")),
      text: b.textContent,
      last: document.documentElement.lastElementChild === b || b.parentNode === document.documentElement,
    }));
    assert.deepEqual(bar.networks, ["Facebook", "Instagram", "YouTube"]);
    assert.equal(bar.active, "fb");
    assert.match(bar.text, /RavloHub/);
    assert.match(bar.text, /Zdroje.*Filter.*Obnoviť/);
    assert.ok(await page.$("#rh-curtain"), "no feed yet: the curtain stays");

    await page.evaluate(() => window.rhFixtureShowFeed());
    await run(page, scripts.zenPass);
    await curtainGone(page);

    for (const id of ["#post-sponsored-label", "#post-ad-link", "#post-pseudo", "#unit-sponsored",
      "#post-follow-top", "#post-pymk", "#post-reels", "#post-suggested"]) {
      assert.ok(await hidden(page, id), `${id} is hidden`);
    }
    for (const id of ["#post-plain", "#post-last", "#post-follow-bottom", "#main"]) {
      assert.ok(await shown(page, id), `${id} stays`);
    }
    for (const id of ["#banner", "#navigation", "#left-rail", "#right-rail", "#contacts", "#stories",
      "#composer", "#create-post", "#chat-widget", "#compose", "#plain-bar"]) {
      assert.ok(await hidden(page, id), `${id} is removed`);
    }
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(245, 245, 247)");
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).paddingTop), "110px");
    await context.close();
  });

  test("two evaluations in one document make one bar, one style sheet and one observer", async () => {
    const { page, context } = await open("https://www.facebook.test/?feed=now");
    await run(page, scripts.zenPass);
    const observer = await page.evaluateHandle(() => window.__rhFbObserver);
    await run(page, scripts.zenPass);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#rh-overlay").length), 1);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#rhovex-zen-style").length), 1);
    assert.ok(await page.evaluate((o) => o === window.__rhFbObserver, observer));
    // Posts that arrive later are cleaned by the observer, without another evaluation.
    await page.evaluate(() => document.getElementById("feed").insertAdjacentHTML("beforeend",
      '<div role="article" id="late-ad"><a aria-label="Sponsored" href="#">·</a></div>'));
    await page.waitForFunction(() => getComputedStyle(document.getElementById("late-ad")).display === "none");
    await context.close();
  });

  test("a network button calls the command, and falls back to the site without it", async () => {
    const { page, context } = await open("https://www.facebook.test/?feed=now");
    await page.evaluate(() => {
      window.calls = [];
      Object.defineProperty(window, "__rhBridge", {
        value: { invoke: (cmd, args) => { window.calls.push([cmd, args]); return Promise.resolve(null); } },
      });
    });
    await run(page, scripts.zenPass);
    await page.click('#rh-overlay [data-rh-nav="YouTube"]');
    assert.deepEqual(await page.evaluate(() => window.calls), [["otvor_prihlasenie", { network: "YouTube" }]]);
    assert.ok(await page.$("#rh-curtain"), "the curtain goes up at once");
    await context.close();

    const second = await open("https://www.facebook.test/?feed=now");
    await run(second.page, scripts.zenPass);
    await Promise.all([
      second.page.waitForURL("https://www.instagram.test/"),
      second.page.click('#rh-overlay [data-rh-nav="Instagram"]'),
    ]);
    await second.context.close();
  });
});

describe("on Instagram", { skip }, () => {
  test("dark turns light, the side columns go, sponsored posts are hidden", async () => {
    const { page, context } = await open("https://www.instagram.test/");
    await run(page, scripts.backLinkPass);
    await page.evaluate(() => window.rhFixtureShowFeed());
    await run(page, scripts.zenPass);
    await curtainGone(page);
    assert.deepEqual(await page.evaluate(() => [document.documentElement.className, document.body.className]), ["", ""]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(245, 245, 247)");
    const repainted = await page.evaluate(() => [
      getComputedStyle(document.getElementById("post-plain")).backgroundColor,
      getComputedStyle(document.getElementById("plain-text")).color,
    ]);
    assert.deepEqual(repainted, ["rgba(0, 0, 0, 0)", "rgb(29, 29, 31)"]);
    for (const id of ["#side-nav", "#switch", "#stories-row", "#suggestions", "#post-sponsored",
      "#post-sponzorovane", "#plain-actions", "#chat"]) {
      assert.ok(await hidden(page, id), `${id} is hidden`);
    }
    for (const id of ["#post-plain", "#post-last", "#main"]) assert.ok(await shown(page, id), `${id} stays`);
    assert.equal(await page.$eval("#rh-overlay", (b) => b.dataset.rhActive), "ig");
    await context.close();
  });
});

describe("on YouTube", { skip }, () => {
  test("the home page gives way to the subscriptions", async () => {
    const { page, context } = await open("https://www.youtube.test/");
    await Promise.all([page.waitForURL("https://www.youtube.test/feed/subscriptions"), run(page, scripts.zenPass)]);
    await context.close();
  });

  test("one light column of videos, no ads, no shorts, and the ad skipped", async () => {
    const { page, context } = await open("https://www.youtube.test/feed/subscriptions");
    await run(page, scripts.backLinkPass);
    // From a blob, so that the whole ad is seekable as a real player's is.
    const duration = await page.evaluate(async () =>
      window.rhFixturePlayAd(URL.createObjectURL(await (await fetch("/media/ad.wav")).blob())));
    assert.ok(duration > 0);
    await page.evaluate(() => window.rhFixtureShowFeed());
    await run(page, scripts.zenPass);
    await curtainGone(page);
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute("dark")), "false");
    for (const id of ["#masthead-container", "#guide", "#mini", "#chips", "#secondary", "#ad-slot", "#shorts"]) {
      assert.ok(await hidden(page, id), `${id} is hidden`);
    }
    const item = await page.$eval("#video-1", (el) => [getComputedStyle(el).display, el.getBoundingClientRect().width]);
    assert.equal(item[0], "block");
    assert.ok(item[1] <= 650);
    const app = await page.$eval("ytd-app", (a) => [getComputedStyle(a).paddingTop,
      a.hasAttribute("mini-guide-visible"), a.hasAttribute("guide-persistent-and-visible")]);
    assert.deepEqual(app, ["110px", false, false]);
    const player = await page.evaluate(() => {
      const v = document.querySelector("video.html5-main-video");
      return { at: v.currentTime, duration: v.duration, rate: v.playbackRate, skips: window.rhSkipClicks };
    });
    assert.equal(player.at, player.duration);
    assert.equal(player.rate, 16);
    assert.ok(player.skips >= 1);
    await context.close();
  });
});

describe("elsewhere", { skip }, () => {
  test("a page of another host is left alone apart from the console filter", async () => {
    const { page, context, consoleLines } = await open("https://www.example.test/");
    const before = await page.evaluate(() => document.body.innerHTML);
    await run(page, scripts.zenCall);
    await run(page, scripts.zenCall);
    assert.equal(await page.evaluate(() => document.body.innerHTML), before);
    assert.equal(await page.$("#rh-overlay"), null);
    assert.equal(await page.$("style[id^=rhovex-zen-style]"), null);
    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
    for (const id of ["#post-sponsored", "#post-pymk", "#article", "#widget", "#banner"]) {
      assert.ok(await shown(page, id), `${id} stays`);
    }
    await page.evaluate(() => {
      console.log("Stop! This is a browser feature intended for developers.");
      console.log({ a: 1 }, "hello");
    });
    assert.ok(consoleLines.some((l) => l.includes("[RH] zen_script v3 running on:")));
    assert.ok(!consoleLines.some((l) => l.includes("Stop!")));
    assert.ok(consoleLines.some((l) => l.includes("hello")));
    await context.close();
  });

  test("the app's passes do nothing at all off the networks' https pages", async () => {
    for (const url of ["https://www.example.test/", "http://www.facebook.test/"]) {
      const { page, context, consoleLines } = await open(url);
      const before = await page.evaluate(() => document.documentElement.outerHTML);
      for (const pass of [scripts.curtainPass, scripts.backLinkPass, scripts.zenPass]) await run(page, pass);
      assert.equal(await page.evaluate(() => document.documentElement.outerHTML), before, url);
      assert.equal(await page.evaluate(() => [window.__RH_BACK_URL, window.__rhConsoleOverrideDone]).then(
        (v) => v.every((x) => x === undefined)), true, url);
      assert.equal(consoleLines.length, 0, url);
      await context.close();
    }
  });

  test("the console filter runs any number of times and adds one curtain", async () => {
    const { page, context, consoleLines } = await open("https://www.facebook.test/");
    for (let i = 0; i < 100; i++) await run(page, scripts.backLinkPass);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#rh-curtain").length), 1);
    assert.equal(await page.evaluate(() => document.documentElement.style.overflow), "hidden");
    await page.evaluate(() => {
      console.warn("selfxss warning");
      console.error("Toto je funkcia prehliadača určená pre vývojárov.");
      console.log("a", "b");
    });
    assert.deepEqual(consoleLines, ["a b"]);
    await context.close();
  });
});
