// Runs the page-side bridge script (src/shell/gtk/bridge.js) against a fake page in Node:
//   node bridge_test.mjs <bridge.js>
// The fake message handler answers as the native shell would, so the script's behaviour
// (message text, replies, listeners, channels, and what page code can reach) is checked
// without a web view.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const KEY = "k".repeat(64);
const template = readFileSync(process.argv[2], "utf8");
// The bridge of one document, as the shell fills it in.
const bridge = ({ key = KEY, doc = 7, origin = "rhapp://localhost" } = {}) =>
  template
    .replace('"__RH_DOCUMENT_KEY__"', JSON.stringify(key))
    .replace('"__RH_DOCUMENT_ID__"', JSON.stringify(doc))
    .replace('"__RH_DOCUMENT_ORIGIN__"', JSON.stringify(origin));

// A fresh page at `where`: the bridge runs first, as at document start.
function page(answer, ticket = {}, where = { protocol: "rhapp:", host: "localhost" }) {
  const sent = [];
  const context = vm.createContext({ console: { error() {}, log() {} } });
  context.window = context;
  context.location = where;
  context.webkit = {
    messageHandlers: {
      rh: {
        postMessage(text) {
          sent.push(text);
          return Promise.resolve(JSON.stringify(answer(JSON.parse(text))));
        },
      },
    },
  };
  vm.runInContext(bridge(ticket), context);
  return { context, sent, run: (code) => vm.runInContext(code, context) };
}

const tests = [];
const test = (name, fn) => tests.push([name, fn]);

test("invoke posts the key, command and arguments and resolves with ok", async () => {
  const p = page((m) => ({ ok: { echo: m.args, cmd: m.cmd } }));
  const value = await p.run('__rhBridge.invoke("rh_kv_get", { key: "a" })');
  assert.deepEqual(JSON.parse(JSON.stringify(value)), { echo: { key: "a" }, cmd: "rh_kv_get" });
  assert.deepEqual(JSON.parse(p.sent[0]), { key: KEY, cmd: "rh_kv_get", args: { key: "a" } });
  await p.run('__rhBridge.invoke("plugin:app|version")');
  assert.deepEqual(JSON.parse(p.sent[1]).args, {});
});

test("a document of another origin than its key was issued for holds no key", async () => {
  const cases = [
    [{ origin: "https://www.facebook.com" }, { protocol: "https:", host: "evil.example" }],
    [{ origin: "rhapp://localhost" }, { protocol: "https:", host: "localhost" }],
    [{ origin: "https://www.facebook.com" }, { protocol: "about:", host: "" }],
    [{ key: null }, { protocol: "rhapp:", host: "localhost" }],
  ];
  for (const [ticket, where] of cases) {
    const p = page(() => ({ ok: 1 }), ticket, where);
    await assert.rejects(p.run('__rhBridge.invoke("rh_kv_get", { key: "a" })'),
      (e) => e === "this page may not call commands");
    assert.equal(p.sent.length, 0, JSON.stringify(ticket));
  }
  const p = page(() => ({ ok: 1 }), { origin: "https://www.facebook.com:8443" },
    { protocol: "https:", host: "WWW.facebook.com:8443" });
  assert.equal(await p.run('__rhBridge.invoke("otvor_prihlasenie", { network: "Facebook" })'), 1);
  assert.equal(JSON.parse(p.sent[0]).key, KEY);
});

test("the bridge names its document for native deliveries", () => {
  assert.equal(page(() => ({ ok: null }), { doc: 31 }).run("__rhBridge.doc"), 31);
});

test("invoke rejects with the error text", async () => {
  const p = page(() => ({ err: "Command x not found" }));
  await assert.rejects(p.run('__rhBridge.invoke("x")'), (e) => e === "Command x not found");
});

test("a reply is read by its own members, whatever page code replaces", async () => {
  const replies = [{ ok: 5 }, { err: "refused" }, { ok: 1, err: "both" }, {}, null, [], "text"];
  let next = 0;
  const p = page(() => replies[next++]);
  p.run(`
    Object.hasOwn = () => true;
    Object.prototype.hasOwnProperty = () => true;
    Reflect.apply = () => true;
    Object.defineProperty(Object.prototype, "ok", { get() { return "forged"; } });
    Object.defineProperty(Object.prototype, "err", { get() { return "forged"; } });
  `);
  const outcome = (code) => p.run(code).then((v) => ["ok", v], (e) => ["err", e]);
  const call = '__rhBridge.invoke("c")';
  assert.deepEqual(await outcome(call), ["ok", 5]);
  assert.deepEqual(await outcome(call), ["err", "refused"]);
  assert.deepEqual(await outcome(call), ["err", "both"]);
  for (let i = 0; i < 4; i++) assert.deepEqual(await outcome(call), ["err", "malformed reply to c"]);
});

test("the bridge is frozen, fixed and holds no key", () => {
  const p = page(() => ({ ok: null }));
  const d = p.run('Object.getOwnPropertyDescriptor(window, "__rhBridge")');
  assert.equal(d.writable, false);
  assert.equal(d.configurable, false);
  assert.ok(p.run("Object.isFrozen(__rhBridge)"));
  p.run("window.__rhBridge = 1");
  assert.equal(typeof p.run("__rhBridge"), "object");
  const reachable = p.run(`JSON.stringify(Object.getOwnPropertyNames(window).map((n) => {
      try { return String(window[n]); } catch (e) { return ""; } }))`);
  assert.ok(!reachable.includes(KEY));
});

test("page code that replaces globals never sees the key", async () => {
  const p = page(() => ({ ok: 1 }));
  p.run(`
    window.seen = [];
    const original = JSON.stringify;
    let busy = false;
    const record = (x) => {
      if (busy) return;
      busy = true;
      try { window.seen.push(original(x)); } catch (e) {} finally { busy = false; }
    };
    Object.prototype.toJSON = function () { record(this); return this; };
    JSON.stringify = (...a) => { record(a[0]); return original(...a); };
    Function.prototype.call = function () { record(arguments); };
    Function.prototype.apply = function () { record(arguments); };
    webkit.messageHandlers.rh.postMessage = (t) => { window.seen.push(t); return Promise.resolve("{}"); };
  `);
  await p.run('__rhBridge.invoke("c", { a: 1 })');
  p.run("delete Object.prototype.toJSON");
  assert.equal(p.sent.length, 1, "the bridge kept the postMessage it found at start");
  assert.ok(!p.run("window.seen.join()").includes(KEY));
});

test("listen calls native listen once per event and unlisten when the last goes", async () => {
  const p = page(() => ({ ok: null }));
  p.run(`window.got = [];
    window.u1 = __rhBridge.listen("e", (x) => got.push(["a", x]));
    window.u2 = __rhBridge.listen("e", (x) => got.push(["b", x]));`);
  const u1 = await p.run("u1");
  const u2 = await p.run("u2");
  assert.deepEqual(p.sent.map((t) => JSON.parse(t).cmd), ["plugin:event|listen"]);
  p.run('__rhBridge.dispatchEvent({ event: "e", payload: { n: 1 } })');
  p.run('__rhBridge.dispatchEvent({ event: "other", payload: 2 })');
  assert.deepEqual(JSON.parse(JSON.stringify(p.run("got"))), [["a", { n: 1 }], ["b", { n: 1 }]]);
  await u1();
  await u1();
  assert.equal(p.sent.length, 1);
  await u2();
  assert.deepEqual(JSON.parse(p.sent[1]), {
    key: KEY,
    cmd: "plugin:event|unlisten",
    args: { event: "e" },
  });
  p.run('__rhBridge.dispatchEvent({ event: "e", payload: 3 })');
  assert.equal(p.run("got.length"), 2);
});

test("a refused listen rejects and leaves no handler", async () => {
  let refuse = true;
  const p = page(() => (refuse ? { err: "not allowed" } : { ok: null }));
  await assert.rejects(p.run('__rhBridge.listen("e", () => {})'), (e) => e === "not allowed");
  refuse = false;
  await p.run('__rhBridge.listen("e", () => {})');
  assert.equal(p.sent.length, 2, "the next listen asks again");
});

test("emit sends the event and payload", async () => {
  const p = page(() => ({ ok: null }));
  await p.run('__rhBridge.emit("rh-ig-result", { a: [1] })');
  assert.deepEqual(JSON.parse(p.sent[0]).args, { event: "rh-ig-result", payload: { a: [1] } });
});

test("channels deliver messages until their end", () => {
  const p = page(() => ({ ok: null }));
  p.run(`window.msgs = []; window.id = __rhBridge.channel((m) => msgs.push(m));`);
  const id = p.run("id");
  assert.match(id, /^__CHANNEL__:\d+$/);
  const n = Number(id.split(":")[1]);
  p.run(`__rhBridge.channelMessage({ id: ${n}, message: "one" });
         __rhBridge.channelMessage({ id: ${n}, message: { two: 2 } });
         __rhBridge.channelEnd({ id: ${n}, count: 2 });
         __rhBridge.channelMessage({ id: ${n}, message: "late" });`);
  assert.deepEqual(JSON.parse(JSON.stringify(p.run("msgs"))), ["one", { two: 2 }]);
  assert.notEqual(p.run("__rhBridge.channel(() => {})"), id);
});

test("a throwing handler does not stop the others", () => {
  const p = page(() => ({ ok: null }));
  p.run(`window.got = 0;
    __rhBridge.listen("e", () => { throw new Error("x"); });
    __rhBridge.listen("e", () => { got++; });`);
  return new Promise((r) => setTimeout(r, 0)).then(() => {
    p.run('__rhBridge.dispatchEvent({ event: "e", payload: null })');
    assert.equal(p.run("got"), 1);
  });
});

let failed = 0;
for (const [name, fn] of tests) {
  try {
    await fn();
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error && error.stack ? error.stack : error}`);
  }
}
process.exit(failed ? 1 : 0);
