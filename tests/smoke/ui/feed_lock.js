// The fourth start: the user views FEED_NAME and locks it with a password in the
// feed-lock dialog (the settings menu's "Safe mode"); the tabs and the sources panel go
// and the timeline keeps only that feed's posts. Answers {passed, failures, seen}.
const seen = {};
try {
  await wait(() => document.querySelector('[data-page="feed"]'), "the feed page (restored session)");
  const tab = await waitLong(() => tabNamed(FEED_NAME), `the tab ${FEED_NAME}`, 20);
  await waitLong(() => cards().length >= 20, "the timeline", 60);
  await viewTab(tab, FEED_NAME);
  await checkFeedShowsPlaced("before locking");

  await openSafeModeFromMenu();
  seen.viewAtStart = lockDialog().getAttribute("data-view");
  check(seen.viewAtStart === "setup", "the dialog offers to set a password", seen.viewAtStart);
  await typePassword(LOCK_PASSWORD);
  buttonWithText("Set password and lock").click();
  await wait(() => !lockDialog(), "the dialog closed after locking");
  await checkLocked("after locking");
  window.scrollTo(0, 0);
  await shot("feed-locked");
} catch (e) {
  failures.push("stopped: " + (e && e.message ? e.message : String(e)));
  seen.cards = cards().map(sourceOfCard);
}
return JSON.stringify({ passed: failures.length === 0, failures, seen });
