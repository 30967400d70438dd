// A new user signs up with e-mail and password in the sign-in dialog and reaches the feed.
const setValue = (el, v) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const email = "smoke-" + Date.now() + "@example.com";
await wait(() => document.querySelector('[data-page="start"]'), "the start page");
await wait(dialog, "the sign-in dialog");
// The dialog opens on the sign-up form; switch to it if it did not.
await wait(() => button("Create account") || button("No account yet? Create one"), "the form");
if (!button("Create account")) button("No account yet? Create one").click();
await wait(() => button("Create account"), "the sign-up form");
setValue(dialog().querySelector('input[type="email"]'), email);
setValue(dialog().querySelector('input[type="password"]'), "correct horse battery");
await wait(() => !button("Create account").disabled, "the submit button");
button("Create account").click();
await wait(() => document.querySelector('[data-page="feed"]'), "the feed page");
const shown = await wait(() => document.querySelector('[data-testid="account-email"]')?.textContent, "the address");
// A signed-in user with an empty stored list starts on the start page: end only once the
// sign-in defaults (the Google News source at least) are stored, as a user who stays a moment.
const storedSources = () => {
  try {
    return Object.values(JSON.parse(localStorage.getItem("rh-sources-v2") ?? "{}")).some((l) => l.length > 0);
  } catch {
    return false;
  }
};
await wait(storedSources, "the stored sources");
return JSON.stringify({ signedUp: shown === email, page: "feed" });
