// The next start restores the session from the key-value store: the feed, not the start page.
const page = await wait(() => document.querySelector('[data-page="feed"], [data-page="start"]'), "a page");
const shown = document.querySelector('[data-testid="account-email"]')?.textContent ?? "";
return JSON.stringify({ page: page.getAttribute("data-page"), email: shown.includes("@example.com") });
