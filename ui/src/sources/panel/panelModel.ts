// What the sources panel shows, worked out without React: the sections in table
// order with their rows, what each row offers, what a tour step opens, the texts of
// the add inputs and what saving a row's options sheet changes. The views only draw
// these values.

import {
  hiddenKey,
  isNetwork,
  networkKey,
  networkTable,
  type Network,
  type Source,
  type SourceLists,
} from '../../engine/networks';
import { firstChars } from '../../engine/text';
import { linkSettings } from '../linkSettings';
import type { ProfileInputResult } from '../readProfile';

/** One entry of a row's feed choice; `id` null is the all-sources feed. */
export interface FeedOption {
  readonly id: string | null;
  readonly name: string;
}

/** What an add field's submission ends with: added, or the text to show under the field. */
export type AddProfileResult = ProfileInputResult;
export type AddProfileErrorKey = Extract<AddProfileResult, { ok: false }>['errorKey'];

/** Names and aliases are at most this long. */
export const ALIAS_MAX_LENGTH = 40;

/** The prefix of a Google News source's name; the country code follows. */
export const NEWS_NAME_PREFIX = 'News · ';

// ---------------------------------------------------------------------------
// Sections and rows

export interface RowModel {
  readonly source: Source;
  readonly hiddenKey: string;
  /** Shown in the feed (not hidden). */
  readonly enabled: boolean;
  readonly isScraping: boolean;
  readonly removable: boolean;
  /** The name the panel supplies (Google News), used when there is no alias. */
  readonly suppliedName: string | undefined;
  readonly currentFeedId: string | null;
  /** The feed choice is offered (feeds exist and the lock is off). */
  readonly movable: boolean;
  /** The how-to tour's "move-profile" anchor sits on this row. */
  readonly tourTarget: boolean;
}

export interface SectionModel {
  readonly network: Network;
  readonly displayName: string;
  /** Sources of this network in the viewed feed. */
  readonly count: number;
  readonly hasAddInput: boolean;
  readonly rows: readonly RowModel[];
}

export interface PanelInput {
  readonly sources: SourceLists;
  readonly hiddenIds: ReadonlySet<string>;
  readonly scrapingIds: ReadonlySet<string>;
  readonly locked: boolean;
  /** Feeds to move a source to; absent when custom feeds are not offered. */
  readonly feedOptions?: readonly FeedOption[] | undefined;
  readonly feedOfSource?: ((sourceId: string) => string | null | undefined) | undefined;
}

function isSourceRecord(value: unknown): value is Source {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as { id?: unknown; nazov?: unknown };
  return typeof v.id === 'string' && typeof v.nazov === 'string';
}

/** The list of a network, tolerating lists that lack it or hold something else. */
export function sourcesOf(lists: SourceLists | null | undefined, network: Network): readonly Source[] {
  const list: unknown = lists?.[networkKey(network)];
  if (!Array.isArray(list)) return [];
  return list.every(isSourceRecord) ? list : list.filter(isSourceRecord);
}

/** The network whose first source carries the tour's "move-profile" anchor. */
export function firstNetworkWithSources(lists: SourceLists | null | undefined): Network | null {
  for (const row of networkTable) {
    if (sourcesOf(lists, row.wire).length > 0) return row.wire;
  }
  return null;
}

export function panelSections(input: PanelInput): SectionModel[] {
  const { sources, hiddenIds, scrapingIds, locked, feedOptions, feedOfSource } = input;
  const movable = !locked && feedOptions !== undefined;
  const tourNetwork = firstNetworkWithSources(sources);
  return networkTable.map((net) => {
    const isNews = net.wire === 'GoogleNews';
    const list = sourcesOf(sources, net.wire);
    const rows = list.map((source, index): RowModel => {
      const key = hiddenKey(net.wire, source.id);
      return {
        source,
        hiddenKey: key,
        enabled: !hiddenIds.has(key),
        isScraping: scrapingIds.has(source.id),
        removable: !isNews && !locked,
        suppliedName: isNews ? `${NEWS_NAME_PREFIX}${source.nazov}` : undefined,
        currentFeedId: feedOfSource?.(source.id) ?? null,
        movable,
        tourTarget: net.wire === tourNetwork && index === 0,
      };
    });
    return {
      network: net.wire,
      displayName: net.displayName,
      count: list.length,
      hasAddInput: !isNews && !locked,
      rows,
    };
  });
}

/** The how-to step whose anchor is the options button of the tour's row. */
export const MOVE_PROFILE_STEP = 'move-profile';

/**
 * What a tour step needs open: null when the step is not the panel's; otherwise
 * the panel, and the section of `network` when one is named.
 */
export function tourOpening(
  step: string | null | undefined,
  lists: SourceLists | null | undefined,
): { network: Network | null } | null {
  if (!step) return null;
  if (step === MOVE_PROFILE_STEP) return { network: firstNetworkWithSources(lists) };
  if (step.startsWith('net-')) {
    const wire = step.slice('net-'.length);
    return isNetwork(wire) ? { network: wire } : null;
  }
  return null;
}

// ---------------------------------------------------------------------------
// A row

export interface RowActions {
  readonly rename: boolean;
  readonly move: boolean;
  readonly remove: boolean;
  /** The options button is drawn only when the sheet has something to offer. */
  readonly options: boolean;
}

export function hasScrapeQuery(source: Pick<Source, 'scrapeQuery'>): boolean {
  return typeof source.scrapeQuery === 'string' && source.scrapeQuery !== '';
}

export function rowActions(source: Pick<Source, 'scrapeQuery'>, removable: boolean, movable: boolean): RowActions {
  const rename = removable && hasScrapeQuery(source);
  return { rename, move: movable, remove: removable, options: rename || movable || removable };
}

// ---------------------------------------------------------------------------
// The options sheet

/** The feed choice: the all-sources entry (value "") and every custom feed. */
export interface FeedChoice {
  readonly value: string;
  /** Null for the all-sources entry, whose label is a text of the interface. */
  readonly name: string | null;
}

export function feedChoices(options: readonly FeedOption[]): FeedChoice[] {
  const out: FeedChoice[] = [{ value: '', name: null }];
  const seen = new Set<string>();
  for (const o of options) {
    if (o.id === null || o.id === '' || seen.has(o.id)) continue;
    seen.add(o.id);
    out.push({ value: o.id, name: o.name });
  }
  return out;
}

/**
 * The choice the sheet opens with. A feed the choice does not list (deleted
 * meanwhile) opens as the all-sources entry.
 */
export function initialFeedChoice(options: readonly FeedOption[], currentFeedId: string | null): string {
  if (currentFeedId === null) return '';
  return options.some((o) => o.id === currentFeedId) ? currentFeedId : '';
}

export interface SheetState {
  readonly renameOffered: boolean;
  readonly currentAlias: string | undefined;
  /** The name field as typed. */
  readonly nameField: string;
  readonly moveOffered: boolean;
  /** What the choice opened with (`initialFeedChoice`). */
  readonly initialChoice: string;
  readonly choice: string;
}

export interface SheetChanges {
  /** The new alias; "" clears it. Absent: the alias stays. */
  readonly alias?: string;
  /** The feed to move to; null is the all-sources feed. Absent: no move. */
  readonly moveTo?: string | null;
}

/** What "Save" writes: only what differs from what the sheet opened with. */
export function sheetChanges(s: SheetState): SheetChanges {
  const out: { alias?: string; moveTo?: string | null } = {};
  if (s.renameOffered) {
    const typed = firstChars(s.nameField.trim(), ALIAS_MAX_LENGTH);
    if (typed !== (s.currentAlias ?? '')) out.alias = typed;
  }
  if (s.moveOffered && s.choice !== s.initialChoice) {
    out.moveTo = s.choice === '' ? null : s.choice;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The add input

export interface AddInputTexts {
  readonly placeholderKey: string;
  readonly hintKey: string;
  /** Values for the texts' placeholders (example names, Facebook's domain). */
  readonly values: Readonly<Record<string, string>>;
}

/** The texts of a network's add input; null for Google News, which has none. */
export function addInputTexts(network: Network): AddInputTexts | null {
  if (network === 'GoogleNews') return null;
  return {
    placeholderKey: `filterPanel.placeholder${network}`,
    hintKey: `filterPanel.hint${network}`,
    values: {
      example: linkSettings.examples[network] ?? '',
      domain: linkSettings.hosts.facebook,
    },
  };
}

/** The add button works once the trimmed text has two characters and nothing is running. */
export function canSubmitProfile(text: string, busy: boolean): boolean {
  return !busy && [...text.trim()].length >= 2;
}
