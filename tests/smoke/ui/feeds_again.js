// The third start: the custom feed and its placements come back from the backend. The
// page starts in the all-sources feed with the tab FEED_NAME beside it; viewing that tab
// narrows the panel and the timeline to the two profiles placed before.
// Answers {passed, failures, seen}.
const seen = {};
try {
  await wait(() => document.querySelector('[data-page="feed"]'), "the feed page (restored session)");
  const all = await wait(allTab, 'the feed tabs ([data-testid="feed-tab-all"])');
  const tab = await waitLong(() => tabNamed(FEED_NAME), `the tab ${FEED_NAME}`, 20).catch(() => null);
  seen.tabs = feedTabs().map((t) => t.textContent.trim());
  check(tab && seen.tabs.length === 1, `the tab ${FEED_NAME} is back, alone`, seen.tabs);
  check(viewing(all), "the page starts in the all-sources feed");
  await checkAllShown("at start");
  if (tab) {
    await viewTab(tab, FEED_NAME);
    await checkFeedShowsPlaced("after the restart");
    await setPanel(false);
    window.scrollTo(0, 0);
    await shot("custom-feed-again");
  }
} catch (e) {
  failures.push("stopped: " + (e && e.message ? e.message : String(e)));
  seen.cards = cards().map(sourceOfCard);
  seen.rows = panelRows();
}
return JSON.stringify({ passed: failures.length === 0, failures, seen });
