// The page side of the command bridge. It runs at the start of every top-frame document,
// before any script of the page, so everything it needs is captured here while the globals
// are still the browser's own: later page code may replace JSON, Function.prototype.call or
// Object.prototype.toJSON, and none of those may ever see the key. The key lives only in
// this closure.
//
// Each document gets a key of its own, issued by native code for the address whose response
// is loading. The native side judges every call by the document its key was issued to, and
// the key dies when the next document commits, so a page that is leaving cannot borrow the
// rights of the page that replaces it. A document of another origin than the key was issued
// for (an error page, a blank page) holds no key at all.
(() => {
  "use strict";
  const ISSUED_KEY = "__RH_DOCUMENT_KEY__";
  const DOC = "__RH_DOCUMENT_ID__";
  const ISSUED_FOR = "__RH_DOCUMENT_ORIGIN__";

  const here = (String(location.protocol) + "//" + String(location.host)).toLowerCase();
  const KEY = typeof ISSUED_KEY === "string" && ISSUED_KEY !== "" && here === ISSUED_FOR
    ? ISSUED_KEY
    : null;

  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const hasOwn = Object.prototype.hasOwnProperty;
  const apply = Reflect.apply;
  const hasOwnProperty = typeof Object.hasOwn === "function"
    ? Object.hasOwn
    : (object, name) => apply(hasOwn, object, [name]);
  const StringCtor = String;
  const MapCtor = Map;
  const reportError = console.error.bind(console);

  // A primitive string is never asked for toJSON, so this text carries nothing of the page.
  // Every message starts with the same key, so its start is written once.
  const messageHead = '{"key":' + stringify(KEY) + ',"cmd":';

  const handler =
    window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.rh;
  // Bound now: a later Function.prototype.call or a replaced postMessage would see the text.
  const post = handler && typeof handler.postMessage === "function"
    ? handler.postMessage.bind(handler)
    : null;

  const own = (object, name) => object !== null && typeof object === "object" &&
    hasOwnProperty(object, name);
  const describe = (error) =>
    StringCtor(error !== null && typeof error === "object" && "message" in error
      ? error.message
      : error);

  async function invoke(cmd, args = {}) {
    if (!post) throw "the command bridge is unavailable";
    if (KEY === null) throw "this page may not call commands";
    const name = StringCtor(cmd);
    let text;
    try {
      // The message is put together as text around the page's values, so no toJSON or
      // getter of the page ever runs with the key in reach.
      const argsJson = stringify(args);
      text = messageHead + stringify(name) + ',"args":' +
        (argsJson === undefined ? "null" : argsJson) + "}";
    } catch (error) {
      throw "invalid arguments for " + name + ": " + describe(error);
    }
    let replyText;
    try {
      replyText = await post(text);
    } catch (error) {
      throw describe(error);
    }
    let reply;
    try {
      reply = parse(replyText);
    } catch (error) {
      throw "malformed reply to " + name;
    }
    if (own(reply, "err")) throw StringCtor(reply.err);
    if (!own(reply, "ok")) throw "malformed reply to " + name;
    return reply.ok;
  }

  // event name -> {handlers: Map(id -> function), ready: Promise of the native listen}
  const events = new MapCtor();
  let nextHandlerId = 0;

  async function listen(event, handlerFn) {
    const name = StringCtor(event);
    if (typeof handlerFn !== "function") throw "listen(" + name + "): the handler is not a function";
    let entry = events.get(name);
    if (!entry) {
      entry = { handlers: new MapCtor(), ready: null };
      const created = entry;
      events.set(name, entry);
      entry.ready = invoke("plugin:event|listen", { event: name }).catch((error) => {
        if (events.get(name) === created) events.delete(name);
        throw error;
      });
    }
    const id = ++nextHandlerId;
    entry.handlers.set(id, handlerFn);
    try {
      await entry.ready;
    } catch (error) {
      entry.handlers.delete(id);
      throw error;
    }
    let removed = false;
    return async function unlisten() {
      if (removed) return;
      removed = true;
      const current = events.get(name);
      if (current !== entry || !entry.handlers.delete(id)) return;
      if (entry.handlers.size === 0) {
        events.delete(name);
        await invoke("plugin:event|unlisten", { event: name });
      }
    };
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: StringCtor(event), payload });
  }

  const channels = new MapCtor();
  let nextChannelId = 0;

  function channel(onMessage) {
    if (typeof onMessage !== "function") throw "channel: the callback is not a function";
    const id = ++nextChannelId;
    channels.set(id, onMessage);
    return "__CHANNEL__:" + id;
  }

  function callSafely(fn, value) {
    try {
      const result = fn(value);
      if (result && typeof result.then === "function") {
        result.then(undefined, (error) => reportError("[RH] bridge handler failed:", error));
      }
    } catch (error) {
      reportError("[RH] bridge handler failed:", error);
    }
  }

  // Called by native code.
  function dispatchEvent(message) {
    if (message === null || typeof message !== "object") return;
    const entry = events.get(StringCtor(message.event));
    if (!entry) return;
    // A handler may unlisten while the event is being delivered.
    const handlers = [...entry.handlers.values()];
    for (const fn of handlers) callSafely(fn, message.payload);
  }

  function channelMessage(message) {
    if (message === null || typeof message !== "object") return;
    const fn = channels.get(message.id);
    if (fn) callSafely(fn, message.message);
  }

  function channelEnd(message) {
    if (message === null || typeof message !== "object") return;
    channels.delete(message.id);
  }

  defineProperty(window, "__rhBridge", {
    value: freeze({
      invoke, listen, emit, channel, dispatchEvent, channelMessage, channelEnd, doc: DOC,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
