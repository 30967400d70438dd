// The how-to tour in the running interface, in a large and a small window: an armed tour
// starts once the sources toggle shows, its marker sits where the placement rule puts it
// and the bubble stays inside the window at every step; ending it marks it seen. The
// user menu's "How to" runs it again. The watch digest goes out once the timeline settles.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { placeTour } from '../src/howto/placement';
import { feedWorld, HOUR, MIN, png, postsOf } from './support/feedWorld';
import { appPerTest, waitForPage, type AppPage } from './support/harness';

const open = appPerTest();
let app: AppPage | undefined;

function world(now: number) {
  return feedWorld(now, [
    { network: 'Facebook', id: 'fb-1', name: 'someone', posts: postsOf('fb-1', 3, now, MIN, HOUR) },
    { network: 'Bluesky', id: 'bs-1', name: 'other.bsky.social', posts: postsOf('bs-1', 25, now, 2 * MIN, HOUR) },
  ]);
}

const bubble = (page: Page) => page.getByTestId('howto-bubble');

interface Seen {
  step: string | null;
  anchor: { left: number; top: number; width: number; height: number } | null;
  marker: { left: number; top: number } | null;
  bubble: { left: number; right: number; top: number; bottom: number };
  window: { width: number; height: number };
}

/** The step shown, its anchor's box, the marker's and the bubble's places, once the marker has settled. */
async function settled(page: Page): Promise<Seen> {
  let last = '';
  for (;;) {
    const seen = await page.evaluate(() => {
      const b = document.querySelector('[data-testid="howto-bubble"]') as HTMLElement;
      const step = b.getAttribute('data-step');
      const anchorName = step === 'collapse' ? 'sources' : step;
      const a = document.querySelector(`[data-howto="${anchorName}"]`)?.getBoundingClientRect();
      const m = document.querySelector('[data-testid="howto-marker"]') as HTMLElement | null;
      const r = b.getBoundingClientRect();
      return {
        step,
        anchor: a && a.width > 0 && a.height > 2 ? { left: a.left, top: a.top, width: a.width, height: a.height } : null,
        marker: m ? { left: parseFloat(m.style.left), top: parseFloat(m.style.top) } : null,
        bubble: { left: r.left, right: r.right, top: r.top, bottom: r.bottom },
        window: { width: window.innerWidth, height: window.innerHeight },
      };
    });
    const text = JSON.stringify(seen);
    if (text === last) return seen;
    last = text;
    await page.waitForTimeout(700); // past the scroll to the middle and the panel's animation
  }
}

function expectPlaced(seen: Seen) {
  const { width, height } = seen.window;
  const want = placeTour(seen.anchor, width, height);
  if (want.marker === null) expect(seen.marker).toBeNull();
  else {
    expect(seen.marker!.left).toBeCloseTo(want.marker.left, 0);
    expect(seen.marker!.top).toBeCloseTo(want.marker.top, 0);
  }
  expect(seen.bubble.left).toBeGreaterThanOrEqual(12 - 0.5);
  expect(seen.bubble.right).toBeLessThanOrEqual(width - 12 + 0.5);
  expect(seen.bubble.top).toBeGreaterThanOrEqual(0);
  expect(seen.bubble.bottom).toBeLessThanOrEqual(height);
}

describe('the how-to tour', () => {
  it.each([
    ['a large window', { width: 1280, height: 900 }],
    ['a small window', { width: 360, height: 560 }],
  ])('runs its three steps in %s and is then seen', async (_, viewport) => {
    const now = Date.now();
    const w = world(now);
    app = await open({ ...w, viewport, localStorage: { ...w.localStorage, 'rh-howto-tour-pending-v1': '1' } });
    await waitForPage(app, 'feed');
    const { page } = app;
    await bubble(page).waitFor();

    const steps: string[] = [];
    for (const [i, button] of ['Next', 'Next', 'Done'].entries()) {
      const seen = await settled(page);
      steps.push(seen.step!);
      expect(seen.anchor, `the anchor of ${seen.step} is on screen`).not.toBeNull();
      expectPlaced(seen);
      expect(await bubble(page).textContent()).toContain(`${i + 1} / 3`);
      expect(await bubble(page).textContent()).toContain('RavloHub app first-run guide');
      // The bubble's button has the focus, so the keyboard walks the tour.
      const next = bubble(page).getByRole('button', { name: button, exact: true });
      expect(await next.evaluate((el) => el === document.activeElement)).toBe(true);
      if (seen.step === 'net-Facebook') {
        expect(await bubble(page).textContent()).toContain('Facebook');
        expect(await bubble(page).textContent()).toContain('type its name exactly as it appears in the browser address');
      }
      await page.keyboard.press('Enter');
    }
    expect(steps).toEqual(['sources', 'net-Facebook', 'collapse']);
    await bubble(page).waitFor({ state: 'detached' });
    expect(await page.getByTestId('howto-marker').count()).toBe(0);
    const flags = await page.evaluate(() => [localStorage.getItem('rh-howto-main-seen-v2'), localStorage.getItem('rh-howto-tour-pending-v1')]);
    expect(flags).toEqual(['1', null]);

    // Seen: a reload does not bring it back; the menu's "How to" does, and stops it.
    await page.reload();
    await waitForPage(app, 'feed');
    await page.waitForTimeout(1500);
    expect(await bubble(page).count()).toBe(0);
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('menuitem', { name: 'How to' }).click();
    await bubble(page).waitFor();
    expect(await bubble(page).getAttribute('data-step')).toBe('sources');
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('menuitem', { name: 'How to' }).click();
    await bubble(page).waitFor({ state: 'detached' });
  });

  it('with the common seen key set, an armed tour never starts', async () => {
    const w = world(Date.now());
    app = await open({
      ...w,
      localStorage: { ...w.localStorage, 'rh-howto-tour-pending-v1': '1', 'rh-howto-tour-seen-v1': '1' },
    });
    await waitForPage(app, 'feed');
    await app.page.waitForTimeout(2500);
    expect(await bubble(app.page).count()).toBe(0);
  });
});

describe('the watch digest', () => {
  it('goes out once the timeline settles: 20 items in timeline order, an inline picture as a small JPEG', async () => {
    const now = Date.now();
    const picture = `data:image/png;base64,${png(300, 200).toString('base64')}`;
    const w = feedWorld(now, [
      { network: 'Facebook', id: 'fb-1', name: 'someone', posts: postsOf('fb-1', 3, now, MIN, HOUR) },
      { network: 'Bluesky', id: 'bs-1', name: 'other.bsky.social', posts: postsOf('bs-1', 25, now, 2 * MIN, HOUR) },
      {
        network: 'Bluesky',
        id: 'bs-pic',
        name: 'pictures.bsky.social',
        posts: [{ id: 'pic', body: 'A picture', permalink: 'https://bsky.app/profile/p/post/pic', publishedAt: now - 30_000, imageUrl: picture }],
      },
    ]);
    app = await open(w);
    await waitForPage(app, 'feed');
    await app.page.getByTestId('post-card').first().waitFor();
    let sync: { itemsJson: string } | undefined;
    await expect
      .poll(
        async () => {
          const calls = (await app!.calls()).filter((c) => c.cmd === 'rh_watch_sync');
          sync = calls.at(-1)?.args as { itemsJson: string } | undefined;
          return sync !== undefined && JSON.parse(sync.itemsJson).length > 0;
        },
        { timeout: 15_000 },
      )
      .toBe(true);
    const items = JSON.parse(sync!.itemsJson) as { id: string; source: string; imageUrl: string }[];
    const shown = await app.page.$$eval('[id^="rh-post-"]', (els) => els.map((e) => e.id.slice('rh-post-'.length)));
    expect(items.map((i) => i.id)).toEqual(shown.slice(0, 20));
    expect(new Set(items.map((i) => i.source))).toEqual(new Set(['FACEBOOK', 'OTHER']));
    const thumb = items.find((i) => i.id.endsWith('pic'))!.imageUrl;
    expect(thumb.startsWith('data:image/jpeg')).toBe(true);
    const size = await app.page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, thumb);
    expect(size).toEqual([200, 133]);
  });
});
