// Shared by the custom-feed checks (after feed_helpers.js): the feed they make, the two
// profiles they place into it, and what the page shows while that feed is viewed.
const FEED_NAME = "Trips";
const PLACED = [
  ["Bluesky", EXPECT.bluesky.typed],
  ["YouTube", EXPECT.youtube.typed],
];
const placedIds = PLACED.map(([, identity]) => identity).sort();

const allTab = () => document.querySelector('[data-testid="feed-tab-all"]');
const feedTabs = () => [...document.querySelectorAll('[data-testid="feed-tab"]')];
const tabNamed = (name) => feedTabs().find((t) => t.textContent.trim() === name);
const viewing = (tab) => !!tab && tab.getAttribute("aria-current") === "true";
// Every row of the sources panel, by the name it shows (no aliases are set here).
const panelRows = () => [...document.querySelectorAll('[data-testid="source-row"]')].map((r) => r.textContent.trim()).sort();
const sameList = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function viewTab(tab, what) {
  tab.click();
  await wait(() => viewing(tab), what + " viewed");
  await painted();
}

// The feed narrows the panel to its profiles and the timeline to their posts: the
// newest of each, as many as a source keeps.
async function checkFeedShowsPlaced(when) {
  const rows = await waitLong(() => sameList(panelRows(), placedIds) && panelRows(), "the panel narrowed to the feed", 20)
    .catch(() => panelRows());
  check(sameList(rows, placedIds), `${when}: the panel lists ${placedIds.join(" and ")} only`, rows);
  const want = placedIds.reduce((n, id) => n + Math.min(EXPECT.sources[id].length, 5), 0);
  const fits = () => cards().length === want && cards().every((c) => placedIds.includes(sourceOfCard(c)));
  const ok = await waitLong(fits, "the timeline narrowed to the feed", 30).catch(() => false);
  check(ok, `${when}: the timeline holds the ${want} posts of ${placedIds.join(" and ")} only`, cards().map(sourceOfCard));
}

// The all-sources feed: every profile in the panel, posts of the others in the timeline.
async function checkAllShown(when) {
  const others = () => cards().filter((c) => !placedIds.includes(sourceOfCard(c))).length;
  const ok = await waitLong(() => cards().length >= 20 && others() > 0, "the whole timeline", 30).catch(() => false);
  check(ok, `${when}: the all-sources feed shows posts of other profiles too`, { cards: cards().length, others: others() });
  const rows = panelRows();
  check(placedIds.every((id) => rows.includes(id)) && rows.length > placedIds.length, `${when}: the panel lists every profile`, rows);
}
