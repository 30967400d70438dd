// Steps of the race check (RAVLOHUB_SMOKE=steps): the interface sends the window to the
// fixture page that calls the store while it navigates to the app's own page; back on the
// app's page, the stragglers get time to land, then the store is read.
if (url.startsWith("rhapp://")) {
  if (!state.raced) {
    state.raced = true;
    setTimeout(() => window.__rhBridge.invoke("otvor_prihlasenie", { network: "Facebook" }), 100);
    return JSON.stringify({ state });
  }
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const written = [];
  for (let i = 0; i < 200; i++) {
    if ((await window.__rhBridge.invoke("rh_kv_get", { key: "race-" + i })) !== null) written.push(i);
  }
  return JSON.stringify({ state, done: true, result: { backAt: url, written } });
}
state.racePage = url.replace(/:\d+/, "");
return JSON.stringify({ state });
