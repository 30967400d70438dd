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
// Sets an input's value the way typing does, so that the interface sees the change.
const setValue = (el, v) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const buttonWithText = (text) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
// A new user signs up as `email` with a password in the sign-in dialog of the start page
// and reaches the feed page.
async function signUp(email) {
  await wait(() => document.querySelector('[data-page="start"]'), "the start page");
  await wait(dialog, "the sign-in dialog");
  // The dialog opens on the sign-up form; switch to it if it did not.
  await wait(() => buttonWithText("Create account") || buttonWithText("No account yet? Create one"), "the form");
  if (!buttonWithText("Create account")) buttonWithText("No account yet? Create one").click();
  await wait(() => buttonWithText("Create account"), "the sign-up form");
  setValue(dialog().querySelector('input[type="email"]'), email);
  setValue(dialog().querySelector('input[type="password"]'), "correct horse battery");
  await wait(() => !buttonWithText("Create account").disabled, "the submit button");
  buttonWithText("Create account").click();
  await wait(() => document.querySelector('[data-page="feed"]'), "the feed page");
}
// The signed-in address the page shows.
const shownAddress = () =>
  wait(() => document.querySelector('[data-testid="account-email"]')?.textContent, "the address");
