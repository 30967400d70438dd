// The fifth start: the app opens locked on FEED_NAME. A wrong password keeps the lock;
// the right one lifts it, and the tabs and the sources panel are back.
// Answers {passed, failures, seen}.
const seen = {};
try {
  await wait(() => document.querySelector('[data-page="feed"]'), "the feed page (restored session)");
  await checkLocked("after the restart");
  window.scrollTo(0, 0);
  await shot("feed-locked-again");

  safeModeButton().click();
  await wait(lockDialog, "the feed-lock dialog");
  seen.view = lockDialog().getAttribute("data-view");
  check(seen.view === "locked", "the dialog asks for the password", seen.view);
  await typePassword("not-the-password");
  buttonWithText("Unlock").click();
  seen.wrong = await wait(lockMessage, "the answer to a wrong password");
  check(seen.wrong === "Wrong password.", 'a wrong password answers "Wrong password."', seen.wrong);
  check(!!safeModeButton() && feedTabs().length === 0, "a wrong password keeps the lock");

  await typePassword(LOCK_PASSWORD);
  buttonWithText("Unlock").click();
  await wait(() => !lockDialog(), "the dialog closed after unlocking");
  const all = await waitLong(allTab, "the feed tabs back", 20).catch(() => null);
  check(!!all && !!tabNamed(FEED_NAME), "the feed tabs are back", feedTabs().map((t) => t.textContent.trim()));
  check(!!panelToggle(), "the sources panel is back");
  check(!safeModeButton(), 'the status line no longer offers "Safe mode"');
  await checkAllShown("after unlocking");
  const stored = localStorage.getItem("rh-safe-mode-v1") ?? "";
  check(/"locked":false/.test(stored), "the stored lock is off", stored);
} catch (e) {
  failures.push("stopped: " + (e && e.message ? e.message : String(e)));
  seen.cards = cards().map(sourceOfCard);
}
return JSON.stringify({ passed: failures.length === 0, failures, seen });
