// Shared by the interface checks: polls until `fn` gives a truthy value (60 s at most: only a hang fails).
const wait = async (fn, what) => {
  for (let i = 0; i < 1200; i++) {
    const v = fn();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("timed out waiting for " + what);
};
const dialog = () => document.querySelector('[role="dialog"]');
const escape = (el) =>
  el.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true }));
const settingsButton = () => document.querySelector('[data-page="start"] button[aria-label]');
// Presses Escape on the open dialog until none is open (its key handler may not be
// attached yet on the first try).
const closeDialog = async (what) => {
  await wait(dialog, what);
  for (let i = 0; i < 600 && dialog(); i++) {
    escape(dialog());
    await new Promise((r) => setTimeout(r, 100));
  }
  if (dialog()) throw new Error("could not close " + what);
};
