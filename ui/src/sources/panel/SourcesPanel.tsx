// The sources panel of the feed page: a collapsible card headed by the status bar,
// with one collapsible section per network holding its add field and its sources.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { StrokeIcon } from '../../components/StrokeIcon';
import type { Network, SourceLists } from '../../engine/networks';
import { brandGradient, glassStyle } from '../../theme/palette';
import { useTheme } from '../../theme/ThemeProvider';
import { loadNetworkExpanded, loadPanelExpanded, saveNetworkExpanded, savePanelExpanded } from '../panelState';
import { AddProfileInput } from './AddProfileInput';
import { Collapse, useReducedMotion } from './Collapse';
import { createFocusScheduler, focusScrollDelay, type FocusScheduler } from './focusNetwork';
import { panelSections, tourOpening, type AddProfileResult, type FeedOption, type SectionModel } from './panelModel';
import { SourceRow } from './SourceRow';

export const PANEL_BODY_ID = 'filter-panel-body';
const PANEL_ANIMATION_MS = 280;
const SECTION_ANIMATION_MS = 260;

export interface SourcesPanelProps {
  /** The lists of the viewed feed. */
  sources: SourceLists;
  hiddenIds: ReadonlySet<string>;
  /** Ids of the sources being fetched. */
  scrapingIds: ReadonlySet<string>;
  /** A network to bring into view; set it again (after null) to repeat. */
  focusNetwork?: Network | null | undefined;
  /** The feed choice of the rows; given only when custom feeds exist. */
  feedOptions?: readonly FeedOption[] | undefined;
  feedOfSource?: ((sourceId: string) => string | null | undefined) | undefined;
  /** The status bar, drawn at the top of the card. */
  statusSlot?: ReactNode;
  /** Called with the row's hidden key. */
  onToggleSource(hiddenKey: string): void;
  /** The add field's submission for a network: reads the text and adds what it names. */
  submitFor(network: Network): (text: string) => Promise<AddProfileResult>;
  /** The add operation `submitFor` adds through; the panel itself only submits. */
  onAddSource?: ((network: Network, name: string, scrapeQuery: string) => Promise<void>) | undefined;
  onRemoveSource(network: Network, sourceId: string): void;
  /** Places a source into a feed; null is the all-sources feed. */
  onMoveSource(sourceId: string, feedId: string | null): void;
  /** Writes an alias to the cloud ("" removes it there). */
  onPushAlias(network: Network, identity: string, alias: string): Promise<void>;
  /** The feed lock: no adding, removing or moving. */
  locked?: boolean | undefined;
  /** The how-to step being shown (while the tour runs, outside its fast mode). */
  tourTarget?: string | null | undefined;
}

/** Persists a value on every change after the first render. */
function useSaveOnChange<T>(value: T, save: (value: T) => void): void {
  const saved = useRef(value);
  useEffect(() => {
    if (Object.is(saved.current, value)) return;
    saved.current = value;
    save(value);
  }, [value, save]);
}

export function SourcesPanel(props: SourcesPanelProps) {
  const { sources, hiddenIds, scrapingIds, focusNetwork, feedOptions, feedOfSource, statusSlot } = props;
  const { locked = false, tourTarget } = props;
  const { colors } = useTheme();
  const reducedMotion = useReducedMotion();

  const [panelOpen, setPanelOpen] = useState(loadPanelExpanded);
  const [sectionsOpen, setSectionsOpen] = useState(loadNetworkExpanded);
  useSaveOnChange(panelOpen, savePanelExpanded);
  useSaveOnChange(sectionsOpen, saveNetworkExpanded);
  const openSection = (network: Network, open: boolean) =>
    setSectionsOpen((prev) => (prev[network] === open ? prev : { ...prev, [network]: open }));

  const sectionEls = useRef(new Map<Network, HTMLElement>());
  const fieldEls = useRef(new Map<Network, HTMLInputElement>());
  const scheduler = useRef<FocusScheduler | null>(null);
  useEffect(() => () => scheduler.current?.cancel(), []);

  // Bringing a network into view. The open states are those of the render that
  // carried the request, so the wait matches the animations it starts.
  useEffect(() => {
    if (!focusNetwork) return;
    const network = focusNetwork;
    const delay = focusScrollDelay(panelOpen, sectionsOpen[network] === true);
    setPanelOpen(true);
    openSection(network, true);
    scheduler.current ??= createFocusScheduler();
    scheduler.current.request(
      delay,
      () =>
        sectionEls.current
          .get(network)
          ?.scrollIntoView({ behavior: reducedMotion ? 'auto' : 'smooth', block: 'center' }),
      () => fieldEls.current.get(network)?.focus({ preventScroll: true }),
    );
    // Only a new request starts this; the open states are read, not followed.
  }, [focusNetwork]);

  // The how-to tour opens what its current step points at.
  useEffect(() => {
    const opening = tourOpening(tourTarget, sources);
    if (!opening) return;
    setPanelOpen(true);
    if (opening.network) openSection(opening.network, true);
  }, [tourTarget]);

  const sections = panelSections({ sources, hiddenIds, scrapingIds, locked, feedOptions, feedOfSource });

  return (
    <section
      style={{
        ...glassStyle(colors, false, 28),
        marginBottom: 14,
        padding: '10px 14px 8px',
        color: colors.fg,
      }}
    >
      {statusSlot}
      <PanelToggle open={panelOpen} onToggle={() => setPanelOpen(!panelOpen)} />
      <Collapse id={PANEL_BODY_ID} open={panelOpen} durationMs={PANEL_ANIMATION_MS}>
        <div style={{ padding: '4px 2px 6px' }}>
          {sections.map((section, index) => (
            <NetworkSection
              key={section.network}
              section={section}
              last={index === sections.length - 1}
              open={sectionsOpen[section.network] === true}
              onToggle={() => openSection(section.network, !(sectionsOpen[section.network] === true))}
              sectionRef={(el) => {
                if (el) sectionEls.current.set(section.network, el);
                else sectionEls.current.delete(section.network);
              }}
              fieldRef={(el) => {
                if (el) fieldEls.current.set(section.network, el);
                else fieldEls.current.delete(section.network);
              }}
              panel={props}
            />
          ))}
        </div>
      </Collapse>
    </section>
  );
}

function Chevron({ open, size }: { open: boolean; size: number }) {
  return (
    <StrokeIcon
      size={size}
      style={{ transform: open ? 'rotate(180deg)' : 'none', transition: 'transform 200ms ease', flex: 'none' }}
    >
      <path d="M6 9l6 6 6-6" />
    </StrokeIcon>
  );
}

function PanelToggle({ open, onToggle }: { open: boolean; onToggle(): void }) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [hover, setHover] = useState(false);
  return (
    <div style={{ display: 'flex', justifyContent: 'center', padding: '6px 0' }}>
      <button
        type="button"
        data-howto="sources"
        aria-expanded={open}
        aria-controls={PANEL_BODY_ID}
        title={open ? t('filterPanel.collapsePanel') : t('filterPanel.expandPanel')}
        aria-label={open ? t('filterPanel.collapsePanel') : t('filterPanel.expandPanel')}
        onClick={onToggle}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          ...glassStyle(colors, hover, 22),
          width: 88,
          height: 44,
          color: colors.fg,
          cursor: 'pointer',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          padding: 0,
        }}
      >
        <Chevron open={open} size={22} />
      </button>
    </div>
  );
}

interface NetworkSectionProps {
  section: SectionModel;
  last: boolean;
  open: boolean;
  onToggle(): void;
  sectionRef(el: HTMLElement | null): void;
  fieldRef(el: HTMLInputElement | null): void;
  panel: SourcesPanelProps;
}

function NetworkSection({ section, last, open, onToggle, sectionRef, fieldRef, panel }: NetworkSectionProps) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [hover, setHover] = useState(false);
  const { network, displayName, count, rows } = section;
  const bodyId = `net-section-body-${network}`;
  const title = open ? t('filterPanel.collapseNetwork', { network: displayName }) : t('filterPanel.expandNetwork', { network: displayName });

  return (
    <div
      ref={sectionRef}
      data-testid={`net-section-${network}`}
      style={{ borderBottom: last ? 'none' : `1px solid ${colors.border}` }}
    >
      <button
        type="button"
        data-howto={`net-${network}`}
        aria-expanded={open}
        aria-controls={bodyId}
        title={title}
        onClick={onToggle}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          width: '100%',
          minHeight: 52,
          display: 'flex',
          alignItems: 'center',
          gap: 10,
          padding: '0 10px',
          border: 'none',
          borderRadius: 14,
          background: hover ? colors.bgHover : 'transparent',
          transition: 'background 150ms ease',
          color: colors.fg,
          fontSize: 16,
          fontWeight: 600,
          textAlign: 'left',
          cursor: 'pointer',
        }}
      >
        <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {displayName}
        </span>
        <CountBadge count={count} />
        <Chevron open={open} size={18} />
      </button>
      <Collapse id={bodyId} open={open} durationMs={SECTION_ANIMATION_MS}>
        <div style={{ padding: '0 4px 8px' }}>
          {section.hasAddInput && (
            <AddProfileInput network={network} submit={panel.submitFor(network)} fieldRef={fieldRef} />
          )}
          {rows.length === 0 ? (
            <p style={{ margin: '6px 10px 8px', fontStyle: 'italic', fontSize: 14, color: colors.muted }}>
              {t('filterPanel.noNetworkSources')}
            </p>
          ) : (
            rows.map((row) => (
              <SourceRow
                key={row.source.id}
                source={row.source}
                network={network}
                enabled={row.enabled}
                isScraping={row.isScraping}
                removable={row.removable}
                displayName={row.suppliedName}
                currentFeedId={row.currentFeedId}
                feedOptions={row.movable ? panel.feedOptions : undefined}
                onMove={row.movable ? (feedId) => panel.onMoveSource(row.source.id, feedId) : undefined}
                onToggle={() => panel.onToggleSource(row.hiddenKey)}
                onRemove={() => panel.onRemoveSource(network, row.source.id)}
                onPushAlias={panel.onPushAlias}
                tourTarget={row.tourTarget}
              />
            ))
          )}
        </div>
      </Collapse>
    </div>
  );
}

function CountBadge({ count }: { count: number }) {
  const { colors } = useTheme();
  const empty = count === 0;
  return (
    <span
      style={{
        flex: 'none',
        minWidth: 24,
        height: 22,
        padding: '0 7px',
        borderRadius: 11,
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontSize: 12,
        fontWeight: 600,
        background: empty ? 'none' : brandGradient,
        color: empty ? colors.muted : '#ffffff',
      }}
    >
      {count}
    </span>
  );
}
