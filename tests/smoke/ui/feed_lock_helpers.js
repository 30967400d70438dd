// Shared by the feed-lock checks (after feeds_helpers.js): the password, the dialog and
// what the page shows while FEED_NAME is locked.
const LOCK_PASSWORD = "trips-only-7310";
const lockDialog = () => document.querySelector('[data-testid="feed-lock-dialog"]');
const safeModeButton = () => document.querySelector('[data-testid="safe-mode-button"]');
const lockMessage = () => lockDialog()?.querySelector('[role="alert"]')?.textContent.trim() ?? null;

// The settings menu's "Safe mode" entry (the menu opens on a press of its button).
async function openSafeModeFromMenu() {
  const menuButton = await wait(() => document.querySelector('button[aria-label="Settings"][aria-haspopup="menu"]'), "the settings menu button");
  menuButton.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
  const entry = await wait(
    () => [...document.querySelectorAll('[role="menuitem"]')].find((i) => i.textContent.trim() === "Safe mode"),
    'the menu entry "Safe mode"',
  );
  entry.click();
  return wait(lockDialog, "the feed-lock dialog");
}

async function typePassword(text) {
  const field = await wait(() => lockDialog()?.querySelector('input[type="password"]'), "the password field");
  setValue(field, text);
  await painted();
}

// Locked on FEED_NAME: no tabs, no sources panel, the "Safe mode" button in the status
// line, and only the placed profiles' posts.
async function checkLocked(when) {
  const want = placedIds.reduce((n, id) => n + Math.min(EXPECT.sources[id].length, 5), 0);
  const fits = () => cards().length === want && cards().every((c) => placedIds.includes(sourceOfCard(c)));
  const ok = await waitLong(fits, "the locked feed's timeline", 30).catch(() => false);
  check(ok, `${when}: the timeline holds the ${want} posts of ${placedIds.join(" and ")} only`, cards().map(sourceOfCard));
  check(!allTab() && feedTabs().length === 0, `${when}: no feed tabs`);
  check(!panelToggle(), `${when}: no sources panel`);
  check(visible(safeModeButton()), `${when}: the status line offers "Safe mode"`);
  const account = document.querySelector('button[aria-disabled="true"][aria-haspopup="menu"]');
  check(!!account, `${when}: the account button is disabled`);
  const stored = localStorage.getItem("rh-safe-mode-v1") ?? "";
  check(/"locked":true/.test(stored) && !stored.includes(LOCK_PASSWORD), `${when}: the stored lock is on and holds no password`, stored);
}
