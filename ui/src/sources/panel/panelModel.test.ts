import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import { emptySourceLists, NETWORKS, type Network, type Source, type SourceLists } from '../../engine/networks';
import { textOptions } from '../../i18n/setup';
import { linkSettings } from '../linkSettings';
import {
  addInputTexts,
  canSubmitProfile,
  feedChoices,
  initialFeedChoice,
  panelSections,
  rowActions,
  sheetChanges,
  tourOpening,
  type PanelInput,
  type SheetState,
} from './panelModel';

function src(id: string, nazov: string, scrapeQuery?: string): Source {
  return { id, nazov, url: '', scrapeQuery, deletedAt: null };
}

function lists(patch: Partial<Record<keyof SourceLists, Source[]>>): SourceLists {
  return { ...emptySourceLists(), ...patch };
}

const viewed = lists({
  instagram: [src('ig1', 'natgeo', 'natgeo'), src('ig2', 'nasa', 'nasa')],
  googlenews: [src('gn1', 'SK', 'SK')],
  facebook: [],
  spotify: [src('sp1', 'https://example.org/feed.xml', 'https://example.org/feed.xml')],
});

function input(patch: Partial<PanelInput> = {}): PanelInput {
  return { sources: viewed, hiddenIds: new Set(), scrapingIds: new Set(), locked: false, ...patch };
}

const section = (sections: ReturnType<typeof panelSections>, network: Network) =>
  sections.find((s) => s.network === network)!;

describe('panel sections', () => {
  it('lists every network in table order, counting only the viewed sources', () => {
    const sections = panelSections(input());
    expect(sections.map((s) => s.network)).toEqual(NETWORKS);
    expect(Object.fromEntries(sections.map((s) => [s.network, s.count]))).toEqual({
      Facebook: 0,
      Instagram: 2,
      YouTube: 0,
      Bluesky: 0,
      GoogleNews: 1,
      TikTok: 0,
      Pinterest: 0,
      Threads: 0,
      Spotify: 1,
    });
    expect(section(sections, 'Spotify').displayName).toBe('Spotify podcast');
  });

  it('reads the hidden set by hidden key and the fetch set by id', () => {
    const sections = panelSections(
      input({ hiddenIds: new Set(['Instagram:ig2', 'Facebook:ig1']), scrapingIds: new Set(['ig1']) }),
    );
    const rows = section(sections, 'Instagram').rows;
    expect(rows.map((r) => [r.source.id, r.hiddenKey, r.enabled, r.isScraping])).toEqual([
      ['ig1', 'Instagram:ig1', true, true],
      ['ig2', 'Instagram:ig2', false, false],
    ]);
  });

  it('gives Google News no add input, no removal and its own name, but lets it move', () => {
    const sections = panelSections(input({ feedOptions: [{ id: 'f1', name: 'Music' }] }));
    const news = section(sections, 'GoogleNews');
    expect(news.hasAddInput).toBe(false);
    expect(news.rows[0]).toMatchObject({ removable: false, suppliedName: 'News · SK', movable: true });
    const ig = section(sections, 'Instagram');
    expect(ig.hasAddInput).toBe(true);
    expect(ig.rows[0]).toMatchObject({ removable: true, suppliedName: undefined, movable: true });
  });

  it('offers no adding, removing or moving while the feed lock is on', () => {
    const sections = panelSections(input({ locked: true, feedOptions: [{ id: 'f1', name: 'Music' }] }));
    expect(sections.some((s) => s.hasAddInput)).toBe(false);
    expect(sections.flatMap((s) => s.rows).some((r) => r.removable || r.movable)).toBe(false);
  });

  it('offers moving only when feed options are given', () => {
    expect(panelSections(input()).flatMap((s) => s.rows).some((r) => r.movable)).toBe(false);
  });

  it('takes the current feed of each row from feedOfSource', () => {
    const sections = panelSections(input({ feedOfSource: (id) => (id === 'ig2' ? 'f1' : null) }));
    expect(section(sections, 'Instagram').rows.map((r) => r.currentFeedId)).toEqual([null, 'f1']);
  });

  it('marks only the first source of the first network with sources as the tour row', () => {
    const targets = panelSections(input())
      .flatMap((s) => s.rows)
      .filter((r) => r.tourTarget)
      .map((r) => r.source.id);
    expect(targets).toEqual(['ig1']);
    expect(panelSections(input({ sources: emptySourceLists() })).flatMap((s) => s.rows)).toEqual([]);
  });

  it('tolerates lists that lack a network or hold junk', () => {
    const broken = { instagram: [null, 7, { id: 'x' }, src('ok', 'fine', 'fine')], youtube: 'nope' } as unknown as SourceLists;
    const sections = panelSections(input({ sources: broken }));
    expect(section(sections, 'Instagram').rows.map((r) => r.source.id)).toEqual(['ok']);
    expect(section(sections, 'YouTube').count).toBe(0);
    expect(section(sections, 'Facebook').rows).toEqual([]);
  });
});

describe('what a row offers', () => {
  it.each([
    ['a followed profile', 'natgeo', true, false, { rename: true, move: false, remove: true, options: true }],
    ['with feeds', 'natgeo', true, true, { rename: true, move: true, remove: true, options: true }],
    ['Google News with feeds', 'SK', false, true, { rename: false, move: true, remove: false, options: true }],
    ['Google News without feeds', 'SK', false, false, { rename: false, move: false, remove: false, options: false }],
    ['a legacy entry', undefined, true, true, { rename: false, move: true, remove: true, options: true }],
    ['an empty scrapeQuery', '', true, false, { rename: false, move: false, remove: true, options: true }],
  ] as const)('%s', (_name, scrapeQuery, removable, movable, expected) => {
    expect(rowActions({ scrapeQuery }, removable, movable)).toEqual(expected);
  });
});

describe('saving the options sheet', () => {
  const base: SheetState = {
    renameOffered: true,
    currentAlias: undefined,
    nameField: '',
    moveOffered: true,
    initialChoice: '',
    choice: '',
  };
  it.each<[string, Partial<SheetState>, ReturnType<typeof sheetChanges>]>([
    ['nothing touched, no alias', {}, {}],
    ['nothing touched, with an alias', { currentAlias: 'Nat Geo', nameField: 'Nat Geo' }, {}],
    ['blanks around the same alias', { currentAlias: 'Nat Geo', nameField: '  Nat Geo ' }, {}],
    ['only blanks and no alias', { nameField: '   ' }, {}],
    ['a new alias, trimmed', { nameField: '  My page ' }, { alias: 'My page' }],
    ['a changed alias', { currentAlias: 'Old', nameField: 'New' }, { alias: 'New' }],
    ['the alias cleared', { currentAlias: 'Old', nameField: '' }, { alias: '' }],
    ['rename not offered', { renameOffered: false, nameField: 'New' }, {}],
    ['moved into a feed', { choice: 'f2' }, { moveTo: 'f2' }],
    ['moved back to all sources', { initialChoice: 'f1', choice: '' }, { moveTo: null }],
    ['choice unchanged', { initialChoice: 'f1', choice: 'f1' }, {}],
    ['move not offered', { moveOffered: false, choice: 'f2' }, {}],
    ['both at once', { nameField: 'X', choice: 'f2' }, { alias: 'X', moveTo: 'f2' }],
  ])('%s', (_name, patch, expected) => {
    expect(sheetChanges({ ...base, ...patch })).toEqual(expected);
  });

  it('cuts a long name to 40 characters, counting an emoji as one', () => {
    const typed = `${'😀'.repeat(39)}ab`;
    expect(sheetChanges({ ...base, nameField: typed }).alias).toBe(`${'😀'.repeat(39)}a`);
  });
});

describe('the feed choice', () => {
  it('starts with the all-sources entry and skips entries without an id and repeats', () => {
    const options = [
      { id: null, name: 'Rhovex' },
      { id: 'f1', name: 'Music' },
      { id: '', name: 'broken' },
      { id: 'f2', name: 'News' },
      { id: 'f1', name: 'Music again' },
    ];
    expect(feedChoices(options)).toEqual([
      { value: '', name: null },
      { value: 'f1', name: 'Music' },
      { value: 'f2', name: 'News' },
    ]);
  });

  it('opens on the current feed, or on all sources when the feed is not offered', () => {
    const options = [{ id: 'f1', name: 'Music' }];
    expect(initialFeedChoice(options, 'f1')).toBe('f1');
    expect(initialFeedChoice(options, 'gone')).toBe('');
    expect(initialFeedChoice(options, null)).toBe('');
  });
});

describe('the add input', () => {
  const en = i18next.createInstance();
  void en.init({ ...textOptions(), lng: 'en' });
  const render = (network: Network) => {
    const texts = addInputTexts(network);
    return texts && { placeholder: en.t(texts.placeholderKey, texts.values), hint: en.t(texts.hintKey, texts.values) };
  };
  const ex = linkSettings.examples;

  it.each<[Network, string, string]>([
    [
      'Facebook',
      `Facebook page name (e.g. ${ex.Facebook})`,
      `Enter exactly as shown in the page URL (without https:// and ${linkSettings.hosts.facebook}/).`,
    ],
    ['Instagram', `Instagram username (e.g. ${ex.Instagram})`, 'Enter the Instagram username (without @, without URL).'],
    ['YouTube', `YouTube @handle (e.g. ${ex.YouTube})`, 'Enter the YouTube @handle (without @, without URL).'],
    [
      'Bluesky',
      `Bluesky handle (e.g. ${ex.Bluesky})`,
      `Enter the Bluesky handle, e.g. ${ex.Bluesky} (without @, without URL).`,
    ],
    ['TikTok', 'TikTok username (e.g. tiktok)', 'Enter the TikTok username (without @, without URL).'],
    ['Pinterest', 'Pinterest username (e.g. pinterest)', 'Enter the Pinterest username (without @, without URL).'],
    ['Threads', `Threads username (e.g. ${ex.Threads})`, 'Enter the Threads username (without @, without URL).'],
    [
      'Spotify',
      'Spotify podcast link (open.spotify.com/show/…)',
      "Paste the link to the podcast from Spotify (open.spotify.com/show/…). Podcasts that exist only on Spotify (no public RSS feed) aren't supported.",
    ],
  ])('%s shows its placeholder and hint', (network, placeholder, hint) => {
    expect(render(network)).toEqual({ placeholder, hint });
  });

  it('Google News has none', () => {
    expect(addInputTexts('GoogleNews')).toBeNull();
  });

  it.each([
    ['', false, false],
    ['a', false, false],
    ['  a  ', false, false],
    ['😀', false, false],
    ['ab', false, true],
    [' ab ', false, true],
    ['ab', true, false],
  ] as const)('%j with busy=%s can be submitted: %s', (text, busy, expected) => {
    expect(canSubmitProfile(text, busy)).toBe(expected);
  });
});

describe('what a tour step opens', () => {
  it.each<[string | null, { network: Network | null } | null]>([
    [null, null],
    ['sources', null],
    ['collapse', null],
    ['add-feed', null],
    ['net-YouTube', { network: 'YouTube' }],
    ['net-Myspace', null],
    ['move-profile', { network: 'Instagram' }],
  ])('%s', (step, expected) => {
    expect(tourOpening(step, viewed)).toEqual(expected);
  });

  it('move-profile opens only the panel when nothing is listed', () => {
    expect(tourOpening('move-profile', emptySourceLists())).toEqual({ network: null });
  });
});
