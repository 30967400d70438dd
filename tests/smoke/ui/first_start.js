// First start: no stored choices. The look is dark, the language follows the browser's;
// the settings dialog switches the look to light and the language to Slovak.
const out = {};
await wait(() => document.querySelector('[data-page="start"]'), "the start page");
out.page = "start";
out.themeAtLoad = document.documentElement.getAttribute("data-theme");
out.navigatorLanguage = navigator.language;
// The sign-in dialog opens once on the start page.
await closeDialog("the sign-in dialog");
const settings = await wait(settingsButton, "the settings button");
out.settingsLabel = settings.getAttribute("aria-label");
settings.click();
const box = await wait(dialog, "the settings dialog");
out.headings = [...box.querySelectorAll("h2, h3")].map((h) => h.textContent);
box.querySelector('section[aria-labelledby="settings-appearance"] button').click();
await wait(() => document.documentElement.getAttribute("data-theme") === "light", "the light look");
out.themeAfter = document.documentElement.getAttribute("data-theme");
out.storedTheme = localStorage.getItem("rh-theme-v2");
const select = box.querySelector("#settings-language");
select.value = "sk";
select.dispatchEvent(new Event("change", { bubbles: true }));
await wait(() => box.querySelector("h2")?.textContent === "Nastavenia", "the Slovak title");
out.titleAfter = box.querySelector("h2").textContent;
out.storedLanguage = localStorage.getItem("ravlohub_lang");
await closeDialog("the settings dialog");
out.settingsLabelAfter = settingsButton().getAttribute("aria-label");
// WebKit writes local storage to disk a moment after a change; the app ends right after
// this script, so give it that moment (the next start reads what was written).
await new Promise((r) => setTimeout(r, 2000));
return JSON.stringify(out);
