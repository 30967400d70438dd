// Second start: the stored look is set before the interface's script runs, and the
// stored language wins over the browser's.
const out = {};
out.themeAtLoad = document.documentElement.getAttribute("data-theme");
await wait(() => document.querySelector('[data-page="start"]'), "the start page");
await closeDialog("the sign-in dialog");
out.settingsLabel = (await wait(settingsButton, "the settings button")).getAttribute("aria-label");
out.storedLanguage = localStorage.getItem("ravlohub_lang");
return JSON.stringify(out);
