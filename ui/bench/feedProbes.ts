// Scripts the feed benchmarks run inside the page. Playwright serializes each one,
// so every function here is self-contained: no imports, no helpers from outside.

/** React fiber fields the render counter reads (the renderer's internals, unversioned). */
interface Fiber {
  tag: number;
  flags: number;
  type: unknown;
  elementType: unknown;
  memoizedProps: unknown;
  child: Fiber | null;
  sibling: Fiber | null;
  return: Fiber | null;
  alternate: Fiber | null;
}

interface FiberRoot {
  current: Fiber;
}

export interface CardRef {
  id: string;
  sourceId: string;
}

export interface CommitRecord {
  at: number;
  /** Cards whose component ran in this commit (mounts included). */
  rendered: CardRef[];
}

export interface PaintProbe {
  /** When React's renderer registered: the bundle has started running. */
  scriptStart: number | null;
  /** When the 20th card was in the document. */
  cardsInDom: number | null;
  /** The end of the frame that first showed them. */
  cardsPainted: number | null;
}

export interface RenderProbe {
  commits: CommitRecord[];
  /** Every card currently mounted, in tree order. */
  mounted(): CardRef[];
}

export interface ScrollReport {
  deltas: number[];
  distance: number;
  cardsAtEnd: number;
  reachedTarget: boolean;
  durationMs: number;
}

declare global {
  interface Window {
    __rhPaint?: PaintProbe;
    __rhRenders?: RenderProbe;
    __REACT_DEVTOOLS_GLOBAL_HOOK__?: object;
  }
}

/**
 * Records when the bundle starts (through a minimal devtools hook React registers
 * with) and when 20 cards are first in the document and then painted: the end of
 * the frame is taken as the message task that runs right after its rAF callbacks
 * and paint.
 */
export function installPaintProbe(count: number): void {
  const probe: PaintProbe = { scriptStart: null, cardsInDom: null, cardsPainted: null };
  window.__rhPaint = probe;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    inject() {
      if (probe.scriptStart === null) probe.scriptStart = performance.now();
      return 1;
    },
  };
  const observer = new MutationObserver(() => {
    if (probe.cardsInDom !== null) return;
    if (document.querySelectorAll('[data-testid="post-card"]').length < count) return;
    probe.cardsInDom = performance.now();
    observer.disconnect();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        probe.cardsPainted = performance.now();
      };
      channel.port2.postMessage(null);
    });
  });
  observer.observe(document, { childList: true, subtree: true });
}

/**
 * A stand-in for the devtools hook that, on every commit, lists the fibers of the
 * named component that ran (PerformedWork, flag 1). Like the devtools, it walks only
 * into subtrees whose children changed in this commit: a bailed-out subtree keeps
 * the fibers of an earlier commit, flags and all.
 */
export function installRenderCounter(displayName: string): void {
  const PERFORMED_WORK = 1;
  const FUNCTION_COMPONENT = 0;
  const MEMO_COMPONENT = 14;
  const SIMPLE_MEMO_COMPONENT = 15;
  const named = (t: unknown): boolean =>
    (typeof t === 'object' || typeof t === 'function') && t !== null && (t as { displayName?: unknown }).displayName === displayName;
  // A plain function in memo() becomes one simple-memo fiber; otherwise the memo
  // fiber's child is the function's own fiber.
  const isCard = (f: Fiber): boolean =>
    (f.tag === SIMPLE_MEMO_COMPONENT && named(f.elementType)) ||
    (f.tag === FUNCTION_COMPONENT && f.return !== null && f.return.tag === MEMO_COMPONENT && named(f.return.elementType));
  const cardOf = (f: Fiber): CardRef => {
    const post = (f.memoizedProps as { post?: { id?: unknown; sourceId?: unknown } } | null)?.post;
    return { id: String(post?.id), sourceId: String(post?.sourceId) };
  };

  let root: FiberRoot | null = null;
  const commits: CommitRecord[] = [];
  window.__rhRenders = {
    commits,
    mounted() {
      const out: CardRef[] = [];
      if (!root) return out;
      const stack: Fiber[] = [root.current];
      while (stack.length > 0) {
        const f = stack.pop() as Fiber;
        if (isCard(f)) out.push(cardOf(f));
        const children: Fiber[] = [];
        for (let c = f.child; c !== null; c = c.sibling) children.push(c);
        for (let i = children.length - 1; i >= 0; i--) stack.push(children[i] as Fiber);
      }
      return out;
    },
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    inject() {
      return 1;
    },
    onCommitFiberRoot(_id: number, fiberRoot: FiberRoot) {
      root = fiberRoot;
      const rendered: CardRef[] = [];
      const stack: Fiber[] = [fiberRoot.current];
      while (stack.length > 0) {
        const f = stack.pop() as Fiber;
        if (isCard(f) && (f.flags & PERFORMED_WORK) !== 0) rendered.push(cardOf(f));
        if (f.alternate !== null && f.child === f.alternate.child) continue;
        for (let c = f.child; c !== null; c = c.sibling) stack.push(c);
      }
      commits.push({ at: performance.now(), rendered });
    },
  };
}

/**
 * Scrolls the window down at `pxPerSecond` (a step per frame in proportion to the
 * time since the previous one) until the bottom of card number `target` is in view;
 * new pages of cards load on the way. Collects the time between frames. Gives up
 * after `limitMs` or when the page has stopped growing for 3 seconds.
 */
export function scrollThrough(args: { pxPerSecond: number; target: number; limitMs: number }): Promise<ScrollReport> {
  const { pxPerSecond, target, limitMs } = args;
  return new Promise((resolve) => {
    const deltas: number[] = [];
    const startY = window.scrollY;
    let last = -1;
    let began = -1;
    let stuckSince = -1;
    // Only cards are <article> elements; a live list costs nothing per frame.
    const cards = document.getElementsByTagName('article');
    const finish = (now: number, reachedTarget: boolean): void =>
      resolve({
        deltas,
        distance: window.scrollY - startY,
        cardsAtEnd: document.querySelectorAll('[data-testid="post-card"]').length,
        reachedTarget,
        durationMs: now - began,
      });
    const frame = (now: number): void => {
      const dt = last >= 0 ? now - last : 0;
      if (last >= 0) deltas.push(dt);
      else began = now;
      last = now;
      const card = cards.length >= target ? cards[target - 1] : undefined;
      if (card && card.getBoundingClientRect().bottom <= window.innerHeight) return finish(now, true);
      if (now - began > limitMs) return finish(now, false);
      const before = window.scrollY;
      if (dt > 0) window.scrollBy(0, (pxPerSecond * dt) / 1000);
      if (dt > 0 && window.scrollY === before) {
        if (stuckSince < 0) stuckSince = now;
        else if (now - stuckSince > 3_000) return finish(now, false);
      } else {
        stuckSince = -1;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}
