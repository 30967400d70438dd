// The second start (the session of the first is restored): the user makes the custom
// feed FEED_NAME, which opens empty; in the all-sources feed they place two profiles
// into it through their rows' options ("Profile options", the "Feed" choice, "Save");
// viewing its tab then narrows the panel and the timeline to those two, and the
// all-sources tab shows everything again. Answers {passed, failures, seen}.
const seen = {};

async function placeInFeed(wire, identity, feedName) {
  await openSection(wire);
  const row = await wait(() => rowsOf(wire).find((r) => r.textContent.trim() === identity), `the ${wire} row ${identity}`);
  row.querySelector('button[aria-label="Profile options"]').click();
  const sheet = await wait(
    () => [...document.querySelectorAll('[role="dialog"]')].find((d) => d.querySelector("select")),
    `the options sheet of ${identity} with its feed choice`,
  );
  const select = sheet.querySelector("select");
  const option = [...select.options].find((o) => o.textContent.trim() === feedName);
  if (!option) throw new Error(`no choice ${feedName} in the sheet of ${identity}: ${[...select.options].map((o) => o.textContent)}`);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, option.value);
  select.dispatchEvent(new Event("change", { bubbles: true }));
  await painted();
  sheet.querySelector('button[type="submit"]').click();
  await wait(() => !sheet.isConnected, `the sheet of ${identity} closed`);
}

try {
  await wait(() => document.querySelector('[data-page="feed"]'), "the feed page (restored session)");
  const all = await wait(allTab, 'the feed tabs ([data-testid="feed-tab-all"])');
  await waitLong(() => cards().length >= 20, "the timeline", 60);
  seen.tabsAtStart = feedTabs().map((t) => t.textContent.trim());

  (await wait(() => document.querySelector('button[data-howto="add-feed"]'), '"+" ([data-howto="add-feed"])')).click();
  const name = await wait(() => document.querySelector('[data-testid="feed-tabs"] input'), "the new feed's name field");
  setValue(name, FEED_NAME);
  await wait(() => buttonWithText("Create") && !buttonWithText("Create").disabled, '"Create" enabled');
  buttonWithText("Create").click();
  const tab = await waitLong(() => tabNamed(FEED_NAME), `the tab ${FEED_NAME}`, 20);
  check(await waitLong(() => viewing(tab), "the new feed viewed", 10).catch(() => false), "the new feed is viewed at once");
  const empty = await waitLong(() => document.body.textContent.includes("This feed is empty."), "the empty-feed notice", 10)
    .catch(() => false);
  check(empty && cards().length === 0, "the new feed is empty", { notice: empty, cards: cards().length });

  await viewTab(all, "the all-sources feed");
  await setPanel(true);
  for (const [wire, identity] of PLACED) await placeInFeed(wire, identity, FEED_NAME);

  await viewTab(tab, FEED_NAME);
  await checkFeedShowsPlaced("after placing");
  await setPanel(false);
  window.scrollTo(0, 0);
  await shot("custom-feed");

  await viewTab(all, "the all-sources feed");
  await checkAllShown("back in the all-sources feed");
  seen.tabs = feedTabs().map((t) => t.textContent.trim());
} catch (e) {
  failures.push("stopped: " + (e && e.message ? e.message : String(e)));
  seen.cards = cards().map(sourceOfCard);
  seen.rows = panelRows();
}
return JSON.stringify({ passed: failures.length === 0, failures, seen });
