// A new user signs up (Google News for the United States and the three preset profiles
// come by themselves), adds profiles of every scraped network by typing a name and by
// pasting a link, refreshes, and reads the timeline the fixture sites give: cards in
// order with pictures, the podcast player, the video frame after a click, paging past 20
// posts, the not-found notice, and a later refresh while scrolled down that shows the
// "new posts" pill instead of moving the list. Answers {passed, failures, seen}.
const seen = {};
const refreshButton = () => document.querySelector("button.rh-refresh-button");
const busy = () => {
  const b = refreshButton();
  return !b || b.disabled || b.getAttribute("data-busy") === "yes";
};
const endMarker = () => document.querySelector('[data-testid="feed-end-marker"]');
const pill = () => document.querySelector("button.rh-new-posts-pill");

// Types or pastes `text` into the add field of `wire`; a row must come in the section of
// `lands` (a link adds to the network it names, whichever field it went into).
async function addProfile(wire, text, how, lands = wire) {
  const input = await openSection(wire);
  const before = rowsOf(lands).length;
  input.focus();
  setValue(input, text);
  const add = await wait(
    () => [...input.form.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? "").startsWith("Add ")),
    `the "Add …" button beside [data-testid="add-input-${wire}"]`,
  );
  await wait(() => !add.disabled, `the add button of ${wire} enabled after typing ${text}`);
  // A form's Enter key is its implicit submission.
  if (how === "enter") input.form.requestSubmit();
  else add.click();
  const outcome = await waitLong(
    () =>
      input.getAttribute("aria-invalid") === "true"
        ? "error"
        : rowsOf(lands).length === before + 1 && input.value === "" && !input.disabled
          ? "added"
          : null,
    `${text} added through the ${wire} field`,
    40,
  );
  const hint = document.getElementById(input.getAttribute("aria-describedby") ?? "")?.textContent;
  check(outcome === "added", `adding ${text} in the ${wire} field`, { outcome, hint, rows: rowsOf(lands).length });
}

async function refreshAndSettle(what) {
  await waitLong(() => !busy(), "the refresh button free before " + what, 120);
  refreshButton().click();
  // The run may be over before a poll sees it busy; it is its end that counts.
  await waitLong(() => busy(), "the refresh to start (" + what + ")", 10).catch(() => undefined);
  await waitLong(() => !busy(), "the refresh to end (" + what + ")", 120);
}

// Card order by text: one entry per card (its network and the expected text it holds).
function timeline() {
  const texts = Object.entries(EXPECT.sources).flatMap(([source, list]) => list.map((text) => ({ source, text })));
  texts.push(...EXPECT.round2.map((text) => ({ source: "round2", text })));
  return cards().map((card) => {
    const t = cardText(card);
    const hit = texts.filter((x) => t.includes(x.text));
    return { network: card.getAttribute("data-network"), source: hit[0]?.source, text: hit[0]?.text, hits: hit.length };
  });
}

async function pictureLoaded(img) {
  img.scrollIntoView({ block: "center" });
  await waitLong(() => img.complete, "the picture " + img.src, 20).catch(() => undefined);
  return img.complete && img.naturalWidth > 0;
}

const result = () => JSON.stringify({ passed: failures.length === 0, failures, seen });

try {
  await signUp("smoke-feed-" + Date.now() + "@example.com");

  // Sign-in defaults: the news edition of the browser's country and the presets.
  await waitLong(
    () => rowsOf("GoogleNews").length === 1 && ["Instagram", "Facebook", "YouTube"].every((w) => rowsOf(w).length === 1),
    "the sign-in defaults (one source each of GoogleNews, Instagram, Facebook, YouTube)",
    60,
  ).catch((e) => check(false, e.message, Object.fromEntries(["GoogleNews", "Instagram", "Facebook", "YouTube"].map((w) => [w, rowsOf(w).map((r) => r.textContent)]))));
  seen.defaults = Object.fromEntries(["GoogleNews", "Instagram", "Facebook", "YouTube"].map((w) => [w, rowsOf(w).map((r) => r.textContent.trim())]));
  check(seen.defaults.GoogleNews.some((t) => t.includes(EXPECT.news)), "the Google News source is " + EXPECT.news, seen.defaults.GoogleNews);
  check(seen.defaults.YouTube.some((t) => t.toLowerCase().includes(EXPECT.youtube.preset)), "the YouTube preset " + EXPECT.youtube.preset, seen.defaults.YouTube);

  await setPanel(true);
  await addProfile("Bluesky", EXPECT.bluesky.typed, "enter");
  await addProfile("Bluesky", EXPECT.bluesky.link, "click");
  await addProfile("Bluesky", EXPECT.bluesky.missing, "enter");
  await addProfile("Pinterest", EXPECT.pinterest.typed, "enter");
  await addProfile("Pinterest", EXPECT.pinterest.link, "click");
  await addProfile("YouTube", EXPECT.youtube.typed, "enter");
  await addProfile("Pinterest", EXPECT.youtube.link, "click", "YouTube");

  // The status bar's button opens the closed panel at the podcast section and focuses
  // its field.
  await setPanel(false);
  (await wait(() => document.querySelector('[data-testid="status-net-Spotify"]'), '[data-testid="status-net-Spotify"]')).click();
  const focused = await waitLong(
    () => document.activeElement?.getAttribute("data-testid") === "add-input-Spotify",
    "the podcast field focused by the status bar",
    5,
  ).catch(() => false);
  check(focused && panelToggle().getAttribute("aria-expanded") === "true", "status-net-Spotify opens the panel and focuses the podcast field", {
    panel: panelToggle().getAttribute("aria-expanded"),
    active: document.activeElement?.outerHTML.slice(0, 120),
  });
  await addProfile("Spotify", EXPECT.podcast.typed, "enter");
  await addProfile("Spotify", EXPECT.podcast.link, "click");
  seen.rows = Object.fromEntries(["Bluesky", "Pinterest", "YouTube", "Spotify", "GoogleNews"].map((w) => [w, rowsOf(w).map((r) => r.textContent.trim())]));

  await refreshAndSettle("the first refresh");
  seen.statusAfterRefresh = statusLine();
  await setPanel(false);
  window.scrollTo(0, 0);
  // At the top nothing waits behind the pill for long (the hold lets go once the reader
  // is quiet), so the pages below hold every post.
  const heldAtTop = await waitLong(() => !pill(), "no new posts pill at the top", 15).then(() => null, () => pill()?.textContent);
  check(heldAtTop === null, "no posts held behind the pill while at the top", heldAtTop);
  // The first page: 20 cards, whatever else the list holds.
  await waitLong(() => cards().length >= 20, "20 post cards", 30).catch(() => undefined);
  await sleep(500);
  seen.firstPage = cards().length;
  check(seen.firstPage === 20, "the first page shows 20 cards", seen.firstPage);
  check(!!endMarker(), 'the end marker [data-testid="feed-end-marker"] below the first page');
  const notFound = document.querySelector('[data-testid="not-found-notice"]');
  seen.notFoundNotice = notFound?.textContent ?? null;
  check(notFound && notFound.textContent.includes(EXPECT.bluesky.missing) && notFound.textContent.includes("wasn't found"),
    "the not-found notice names " + EXPECT.bluesky.missing, seen.notFoundNotice);
  // No scraper built here reports a private profile: no private notice.
  check(!document.querySelector('[data-testid="private-notice"]'), "no private notice",
    document.querySelector('[data-testid="private-notice"]')?.textContent);
  await shot("timeline-top");
  cards()[0].scrollIntoView({ block: "start" });
  await shot("first-cards");

  // Paging: the end marker in view brings the next 20.
  const counts = [cards().length];
  for (let i = 0; i < 10 && endMarker(); i++) {
    const before = cards().length;
    endMarker().scrollIntoView({ block: "end" });
    const grew = await waitLong(() => cards().length > before, "the next page", 15).catch(() => false);
    counts.push(cards().length);
    if (!grew) break;
    if (counts.length === 2) {
      cards()[20]?.scrollIntoView({ block: "start" });
      await shot("next-page");
    }
  }
  seen.pageCounts = counts;
  const kept = (source) => (source === "news" ? EXPECT.sources.news.length : Math.min(EXPECT.sources[source].length, 5));
  const total = Object.keys(EXPECT.sources).reduce((n, source) => n + kept(source), 0);
  check(counts[1] === 40, "the second page brings the list to 40 cards", counts);
  check(cards().length === total && !endMarker(), `all ${total} posts listed and no end marker left`, { cards: cards().length, marker: !!endMarker() });

  // The order: each source's posts newest first, at most 5 per source (news: all).
  const line = timeline();
  seen.order = line.map((c) => `${c.network}:${(c.text ?? "?").slice(0, 18)}`);
  check(line.every((c) => c.hits === 1), "every card holds exactly one expected post", line.filter((c) => c.hits !== 1));
  for (const [source, list] of Object.entries(EXPECT.sources)) {
    const keep = kept(source);
    const at = list.map((text) => line.findIndex((c) => c.text === text));
    const shown = at.slice(0, keep);
    check(shown.every((i) => i >= 0), `${source}: its ${keep} newest posts are listed`, list.filter((_, k) => at[k] < 0));
    check(at.slice(keep).every((i) => i < 0), `${source}: older posts than the ${keep} kept are not listed`, list.slice(keep));
    check(shown.every((i, k) => k === 0 || i > shown[k - 1]), `${source}: newest first`, shown);
  }
  const nets = new Set(line.map((c) => c.network));
  check(["Bluesky", "Pinterest", "YouTube", "Spotify", "GoogleNews"].every((n) => nets.has(n)), "cards of every network", [...nets]);

  // Pictures from the fixture server.
  for (const [text, path] of [
    [EXPECT.sources["alice.fixture.test"][0], "/media/"],
    [EXPECT.sources.carol_pins[0], "/pinimg/736x/"],
  ]) {
    const img = cardFor(text)?.querySelector('[data-testid="post-image"]');
    const ok = img && img.src.startsWith(FIXTURE_BASE + path) && (await pictureLoaded(img));
    check(ok, `the picture of "${text}" loads from the fixture server`, img ? { src: img.src, w: img.naturalWidth } : "no [data-testid=post-image]");
  }

  // The author's picture in the card's head, from the avatar look-up of the scraper.
  const face = cardFor(EXPECT.sources["alice.fixture.test"][0])?.querySelector("header img");
  check(face && face.src === FIXTURE_BASE + "/media/avatar-alice.png" && (await pictureLoaded(face)),
    "the Bluesky card shows the author's picture", face ? { src: face.src, w: face.naturalWidth } : "no header img");

  // The podcast episode's player.
  const episode = cardFor(EXPECT.sources["Night Shift Radio"][0]);
  const audio = episode?.querySelector('audio[data-testid="post-audio"]');
  seen.audio = audio?.getAttribute("src") ?? null;
  check(audio && audio.src.startsWith(EXPECT.audioPrefix) && audio.controls, "the episode card has an audio player for its episode", seen.audio);

  // The video: its still, then the frame after a click.
  const video = cardFor(EXPECT.sources.evetravels[0]);
  const thumb = video?.querySelector('[data-testid="video-thumb"]');
  const still = thumb?.querySelector("img");
  check(still && (await pictureLoaded(still)) && still.src.startsWith(FIXTURE_BASE + "/yt-img/"),
    "the video still loads from the fixture server", still ? { src: still.src, w: still.naturalWidth } : "no [data-testid=video-thumb] img");
  if (thumb) {
    thumb.click();
    const frame = await waitLong(() => video.querySelector('iframe[data-testid="embed-youtube"]'), "the video frame", 10).catch(() => null);
    seen.frame = frame?.getAttribute("src") ?? null;
    check(frame && /^https:\/\/www\.youtube\.com\/embed\/eveVideo001\b/.test(frame.src), "a click on the still shows the video frame", seen.frame);
    video.scrollIntoView({ block: "center" });
    await shot("video-frame");
  }

  (document.querySelector('[data-testid="not-found-notice"]') ?? document.body).scrollIntoView({ block: "center" });
  await shot("notices");

  // A refresh while scrolled down: the new posts wait behind the pill, the list stays.
  const anchor = cards()[8];
  anchor.scrollIntoView({ block: "start" });
  await sleep(300);
  const anchorTop = anchor.getBoundingClientRect().top;
  const firstBefore = cards()[0];
  const scrollBefore = window.scrollY;
  await step("sites:2");
  await refreshAndSettle("the refresh while scrolled down");
  const shownPill = await waitLong(pill, "the new posts pill", 20).catch(() => null);
  await sleep(1500); // past the hold's own one-second check
  seen.pill = shownPill?.textContent ?? null;
  seen.anchorMoved = anchor.isConnected ? Math.round(anchor.getBoundingClientRect().top - anchorTop) : "gone";
  seen.scroll = [scrollBefore, window.scrollY];
  const fresh = EXPECT.round2.length;
  check(shownPill && new RegExp(`\\b${fresh} new posts`).test(shownPill.textContent), `the pill tells of the ${fresh} new posts`, seen.pill);
  check(seen.anchorMoved === 0, "the list did not move under the reader", seen.anchorMoved);
  check(cards()[0] === firstBefore && EXPECT.round2.every((t) => !cardFor(t)), "the new posts are held, not shown", timeline().slice(0, 4));
  await shot("pill");
  if (shownPill) {
    shownPill.click();
    await waitLong(() => window.scrollY <= 1, "the list back at the top", 10).catch(() => undefined);
    await waitLong(() => EXPECT.round2.every((t) => cardFor(t)), "the new posts after the pill", 10).catch(() => undefined);
    const top = timeline().slice(0, EXPECT.round2.length).map((c) => c.text);
    seen.topAfterPill = top;
    check(EXPECT.round2.every((t) => top.includes(t)), "after the pill the new posts lead the timeline", top);
    check(!pill(), "the pill is gone after use");
    await shot("after-pill");
  }
} catch (e) {
  failures.push("stopped: " + (e && e.message ? e.message : String(e)));
  seen.cards = cards().length;
  seen.status = statusLine();
}
return result();
