// Shared by the feed page checks (after helpers.js; EXPECT and FIXTURE_BASE come first).
const bridge = window.__rhBridge;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Two frames: what the page changed has been painted.
const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

// `wait` for up to `seconds` (scrapes and refreshes take longer than one wait).
const waitLong = async (fn, what, seconds) => {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out (" + seconds + " s) waiting for " + what);
    await sleep(100);
  }
};

// Asks feed_smoke.sh for work through the key-value store and waits until it is done
// (the script removes the entry then).
const step = async (what) => {
  await bridge.invoke("rh_kv_set", { key: "rh-smoke-step", value: what });
  for (let i = 0; i < 600; i++) {
    await sleep(100);
    if ((await bridge.invoke("rh_kv_get", { key: "rh-smoke-step" })) === null) return;
  }
  throw new Error("the test script did not do " + what);
};
const shot = async (name) => {
  await painted();
  await sleep(600);
  await step("shot:" + name);
};

// Failures are collected with what was seen, so one run reports every broken part.
const failures = [];
const check = (ok, what, got) => {
  if (!ok) failures.push(got === undefined ? what : what + "; seen: " + JSON.stringify(got));
  return !!ok;
};

const visible = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";

// The sources panel.
const section = (wire) => document.querySelector(`[data-testid="net-section-${wire}"]`);
const rowsOf = (wire) => [...(section(wire)?.querySelectorAll('[data-testid="source-row"]') ?? [])];
const panelToggle = () => document.querySelector('button[aria-controls="filter-panel-body"]');
const statusLine = () => document.querySelector('[data-testid="status-line"]')?.textContent ?? null;

async function setPanel(open) {
  const toggle = await wait(panelToggle, 'the sources panel\'s button [aria-controls="filter-panel-body"]');
  if ((toggle.getAttribute("aria-expanded") === "true") !== open) toggle.click();
  await wait(() => (panelToggle().getAttribute("aria-expanded") === "true") === open, "the panel " + (open ? "open" : "closed"));
  await sleep(400); // its animation
}

async function openSection(wire) {
  const head = await wait(() => document.querySelector(`[data-howto="net-${wire}"]`), `[data-howto="net-${wire}"]`);
  if (head.getAttribute("aria-expanded") !== "true") head.click();
  await wait(() => head.getAttribute("aria-expanded") === "true", `the ${wire} section open`);
  return wait(() => {
    const input = section(wire)?.querySelector(`[data-testid="add-input-${wire}"]`);
    return visible(input) && input;
  }, `[data-testid="add-input-${wire}"] shown`);
}

const cards = () => [...document.querySelectorAll('[data-testid="post-card"]')];
const cardText = (card) => card.textContent.replace(/\s+/g, " ");
// The card showing a post's text.
const cardFor = (text) => cards().find((c) => cardText(c).includes(text));
// The source (a key of EXPECT.sources) whose post a card shows, else "?".
const sourceOfCard = (card) => {
  const t = cardText(card);
  return Object.keys(EXPECT.sources).find((s) => EXPECT.sources[s].some((text) => t.includes(text))) ?? "?";
};
