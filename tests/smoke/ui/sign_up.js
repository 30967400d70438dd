// A new user signs up with e-mail and password in the sign-in dialog and reaches the feed.
const email = "smoke-" + Date.now() + "@example.com";
await signUp(email);
const shown = await shownAddress();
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
