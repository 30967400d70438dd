// Instagram scrapes in the real app, each through its hidden window: two started together,
// then a page that never finishes loading, a profile that redirects to the login page and a
// page that breaks the extraction script.
const got = new Map();
await window.__rhBridge.listen("rh-scraped-posts", (p) => got.set(p.sourceId, p));
const scrape = (name) =>
  window.__rhBridge.invoke("rh_scrape_profile", { network: "Instagram", profileName: name, sourceId: "ig-" + name });
const summary = (p) => ({
  status: p.status,
  ids: p.posts.map((post) => post.id),
  bodies: p.posts.map((post) => post.body),
  inlined: p.posts.every((post) => String(post.imageUrl).startsWith("data:image/png;base64,")),
  avatar: p.posts.length > 0 && p.posts.every((post) => String(post.authorAvatar).endsWith("/img/avatar.png")),
});
const out = {};
await Promise.all([scrape("fixtureuser"), scrape("seconduser")]);
await wait(() => got.has("ig-fixtureuser") && got.has("ig-seconduser"), "the two scrapes");
for (const name of ["slowuser", "loginuser", "throwing"]) {
  await scrape(name);
  await wait(() => got.has("ig-" + name), "the scrape of " + name);
}
for (const [id, p] of got) out[id] = summary(p);
return JSON.stringify(out);
