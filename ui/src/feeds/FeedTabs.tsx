// The strip of feed tabs above the sources panel: the all-sources tab, the custom
// feeds (ordered by dragging with a mouse, a finger or the keyboard) and "+", with
// the create form, the viewed tab's edit form and its delete confirmation below.
import {
  closestCenter,
  DndContext,
  KeyboardCode,
  KeyboardSensor,
  MouseSensor,
  TouchSensor,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
  type Modifier,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, sortableKeyboardCoordinates, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useEffect, useMemo, useReducer, useRef, type CSSProperties, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { brandGradient, glassStyle, type Palette } from '../theme/palette';
import { useTheme } from '../theme/ThemeProvider';
import { FEED_NAME_MAX, moveItem, type CustomFeed } from './feedModel';
import { canSubmitName, initialTabs, tabsReducer } from './feedTabsState';

export interface FeedTabsProps {
  feeds: readonly CustomFeed[];
  /** The all-sources tab's label. */
  allSourcesLabel: string;
  /** The viewed custom feed; null is the all-sources feed. */
  viewedFeedId: string | null;
  onSelect(feedId: string | null): void;
  onCreate(name: string): Promise<void>;
  onRename(feedId: string, name: string): Promise<void>;
  onDelete(feedId: string, withProfiles: boolean): Promise<void>;
  onReorder(ids: string[]): void;
}

// Space picks a tab up (Enter stays the tab's own click); arrows move it; Space,
// Enter or Tab drop it; Escape puts it back.
const keyboardCodes = {
  start: [KeyboardCode.Space],
  cancel: [KeyboardCode.Esc],
  end: [KeyboardCode.Space, KeyboardCode.Enter, KeyboardCode.Tab],
};

/** A dragged tab moves only along the row, by whole pixels. */
const alongTheRow: Modifier = ({ transform }) => ({ ...transform, x: Math.round(transform.x), y: 0 });

export function FeedTabs(props: FeedTabsProps) {
  const { feeds, allSourcesLabel, viewedFeedId, onSelect, onCreate, onRename, onDelete, onReorder } = props;
  const { t } = useTranslation();
  const { colors } = useTheme();
  const [s, dispatch] = useReducer(tabsReducer, initialTabs);
  const viewed = feeds.find((f) => f.id === viewedFeedId) ?? null;

  useEffect(() => dispatch({ type: 'viewedChanged' }), [viewedFeedId]);

  const sensors = useSensors(
    useSensor(MouseSensor, { activationConstraint: { distance: 6 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 350, tolerance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes }),
  );

  // From a drag's start until the turn after it ends, clicks on tabs are ignored, so
  // releasing a dragged tab never selects it.
  const dragging = useRef(false);
  const dragEnded = () => {
    setTimeout(() => {
      dragging.current = false;
    }, 0);
  };

  const ids = useMemo(() => feeds.map((f) => f.id), [feeds]);
  const nameOf = (id: UniqueIdentifier) => feeds.find((f) => f.id === id)?.name ?? '';
  const positionOf = (id: UniqueIdentifier) => ids.indexOf(String(id)) + 1;
  const announcements: Announcements = {
    onDragStart: ({ active }) => t('feeds.dragStart', { name: nameOf(active.id) }),
    onDragMove: () => undefined,
    onDragOver: ({ active, over }) =>
      over ? t('feeds.dragOver', { name: nameOf(active.id), position: positionOf(over.id), total: ids.length }) : undefined,
    onDragEnd: ({ active, over }) =>
      over
        ? t('feeds.dragEnd', { name: nameOf(active.id), position: positionOf(over.id), total: ids.length })
        : t('feeds.dragCancel', { name: nameOf(active.id) }),
    onDragCancel: ({ active }) => t('feeds.dragCancel', { name: nameOf(active.id) }),
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    dragEnded();
    if (!over || over.id === active.id) return;
    const next = moveItem(ids, ids.indexOf(String(active.id)), ids.indexOf(String(over.id)));
    if (next) onReorder(next);
  };

  const clickTab = (feedId: string | null) => {
    if (dragging.current) return;
    if (feedId === null || feedId !== viewedFeedId) {
      onSelect(feedId);
      return;
    }
    const feed = feeds.find((f) => f.id === feedId);
    if (feed) dispatch({ type: 'viewedTabClick', name: feed.name });
  };

  const submitCreate = async (e: FormEvent) => {
    e.preventDefault();
    if (!canSubmitName(s.createName, s.busy)) return;
    dispatch({ type: 'started' });
    try {
      await onCreate(s.createName.trim());
      dispatch({ type: 'created', ok: true });
    } catch (error) {
      console.warn('[RH] createFeed failed:', error);
      dispatch({ type: 'created', ok: false });
    }
  };

  const runEdit = async (work: () => Promise<void>) => {
    if (s.busy) return;
    dispatch({ type: 'started' });
    try {
      await work();
      dispatch({ type: 'edited', ok: true });
    } catch (error) {
      console.warn('[RH] feed edit failed:', error);
      dispatch({ type: 'edited', ok: false });
    }
  };

  const submitRename = (e: FormEvent) => {
    e.preventDefault();
    if (!viewed || !canSubmitName(s.editName, s.busy)) return;
    const id = viewed.id;
    void runEdit(() => onRename(id, s.editName.trim()));
  };

  const remove = (withProfiles: boolean) => {
    if (!viewed) return;
    const id = viewed.id;
    void runEdit(() => onDelete(id, withProfiles));
  };

  return (
    <div data-testid="feed-tabs" style={{ marginBottom: 14 }}>
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        modifiers={[alongTheRow]}
        accessibility={{ announcements, screenReaderInstructions: { draggable: t('feeds.dragHint') } }}
        onDragStart={() => {
          dragging.current = true;
        }}
        onDragEnd={onDragEnd}
        onDragCancel={dragEnded}
      >
        <div
          role="group"
          aria-label={t('feeds.tabsLabel')}
          className="rh-feed-tabs"
          style={{
            ...glassStyle(colors, false, 26),
            height: 52,
            boxSizing: 'border-box',
            display: 'flex',
            alignItems: 'center',
            gap: 4,
            padding: '0 6px',
            overflowX: 'auto',
            overflowY: 'hidden',
            scrollbarWidth: 'none',
          }}
        >
          <button
            type="button"
            data-testid="feed-tab-all"
            aria-current={viewedFeedId === null ? 'true' : undefined}
            onClick={() => clickTab(null)}
            style={tabStyle(colors, viewedFeedId === null)}
          >
            {allSourcesLabel}
          </button>
          <SortableContext items={ids} strategy={horizontalListSortingStrategy}>
            {feeds.map((feed) => (
              <SortableTab key={feed.id} feed={feed} viewed={feed.id === viewedFeedId} onClick={() => clickTab(feed.id)} />
            ))}
          </SortableContext>
          {!s.creating && (
            <button
              type="button"
              data-howto="add-feed"
              title={t('feeds.add')}
              aria-label={t('feeds.add')}
              onClick={() => dispatch({ type: 'plus' })}
              style={{ ...tabStyle(colors, false), padding: 0, width: 40, fontSize: 22, fontWeight: 500 }}
            >
              +
            </button>
          )}
        </div>
      </DndContext>

      {s.creating && (
        <form onSubmit={(e) => void submitCreate(e)} style={formRow}>
          <NameField
            value={s.createName}
            label={t('feeds.namePlaceholder')}
            onChange={(text) => dispatch({ type: 'createName', text })}
          />
          <FormButton type="submit" disabled={!canSubmitName(s.createName, s.busy)} primary>
            {t('feeds.create')}
          </FormButton>
          <FormButton onClick={() => dispatch({ type: 'createCancel' })}>{t('feeds.cancel')}</FormButton>
        </form>
      )}

      {viewed && s.form === 'edit' && (
        <form onSubmit={submitRename} style={formRow} data-testid="feed-edit-form">
          <NameField
            value={s.editName}
            label={t('feeds.namePlaceholder')}
            onChange={(text) => dispatch({ type: 'editName', text })}
          />
          <FormButton type="submit" disabled={!canSubmitName(s.editName, s.busy)} primary>
            {t('feeds.save')}
          </FormButton>
          <FormButton onClick={() => dispatch({ type: 'editCancel' })} disabled={s.busy}>
            {t('feeds.cancel')}
          </FormButton>
          <FormButton onClick={() => dispatch({ type: 'askDelete' })} disabled={s.busy} warning>
            {t('feeds.delete')}
          </FormButton>
        </form>
      )}

      {viewed && s.form === 'confirm' && (
        <div style={{ ...formRow, flexDirection: 'column', alignItems: 'stretch' }} data-testid="feed-delete-confirm">
          <p style={{ margin: '0 4px', fontSize: 14, lineHeight: 1.45, color: colors.fg }}>
            {viewed.sourceIds.length === 0
              ? t('feeds.deleteEmpty', { name: viewed.name })
              : `${t('feeds.deleteTitle', { name: viewed.name })} ${t('feeds.deleteAsk', { count: viewed.sourceIds.length })}`}
          </p>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {viewed.sourceIds.length === 0 ? (
              <FormButton onClick={() => remove(false)} disabled={s.busy} warning>
                {t('feeds.deleteConfirm')}
              </FormButton>
            ) : (
              <>
                <FormButton onClick={() => remove(false)} disabled={s.busy} warning>
                  {t('feeds.deleteMove')}
                </FormButton>
                <FormButton onClick={() => remove(true)} disabled={s.busy} warning>
                  {t('feeds.deleteWithProfiles')}
                </FormButton>
              </>
            )}
            <FormButton onClick={() => dispatch({ type: 'confirmCancel' })} disabled={s.busy}>
              {t('feeds.cancel')}
            </FormButton>
          </div>
        </div>
      )}

      {s.createError && <ErrorLine text={t('feeds.createFailed')} />}
      {s.editError && <ErrorLine text={t('feeds.editFailed')} />}
    </div>
  );
}

function SortableTab({ feed, viewed, onClick }: { feed: CustomFeed; viewed: boolean; onClick(): void }) {
  const { t } = useTranslation();
  const { colors } = useTheme();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: feed.id,
    attributes: { roleDescription: t('feeds.tabRole') },
  });
  return (
    <button
      ref={setNodeRef}
      type="button"
      data-testid="feed-tab"
      data-feed-id={feed.id}
      {...attributes}
      {...listeners}
      aria-current={viewed ? 'true' : undefined}
      onClick={onClick}
      style={{
        ...tabStyle(colors, viewed),
        position: 'relative',
        transform: CSS.Translate.toString(transform),
        transition,
        zIndex: isDragging ? 2 : undefined,
        opacity: isDragging ? 0.85 : 1,
        touchAction: 'manipulation',
      }}
    >
      {feed.name}
    </button>
  );
}

function tabStyle(colors: Palette, viewed: boolean): CSSProperties {
  return {
    flex: 'none',
    minHeight: 40,
    padding: '0 18px',
    borderRadius: 999,
    border: 'none',
    background: viewed ? brandGradient : 'transparent',
    color: viewed ? '#ffffff' : colors.fg,
    fontSize: 14,
    fontWeight: 600,
    whiteSpace: 'nowrap',
    cursor: 'pointer',
    userSelect: 'none',
    WebkitUserSelect: 'none',
    WebkitTouchCallout: 'none',
  } as CSSProperties;
}

const formRow: CSSProperties = { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, marginTop: 10 };

function NameField({ value, label, onChange }: { value: string; label: string; onChange(text: string): void }) {
  const { colors } = useTheme();
  return (
    <input
      autoFocus
      value={value}
      maxLength={FEED_NAME_MAX}
      placeholder={label}
      aria-label={label}
      onChange={(e) => onChange(e.target.value)}
      style={{
        flex: '1 1 180px',
        minWidth: 0,
        minHeight: 44,
        padding: '0 16px',
        borderRadius: 22,
        border: `1px solid ${colors.inputBorder}`,
        background: colors.inputBg,
        color: colors.fg,
        fontSize: 15,
        boxSizing: 'border-box',
      }}
    />
  );
}

interface FormButtonProps {
  children: string;
  onClick?: () => void;
  type?: 'button' | 'submit';
  disabled?: boolean;
  primary?: boolean;
  warning?: boolean;
}

function FormButton({ children, onClick, type = 'button', disabled = false, primary, warning }: FormButtonProps) {
  const { colors } = useTheme();
  return (
    <button
      type={type}
      onClick={onClick}
      disabled={disabled}
      style={{
        minHeight: 44,
        padding: '0 16px',
        borderRadius: 22,
        border: warning ? `1px solid ${colors.warning}` : primary ? 'none' : `1px solid ${colors.border}`,
        background: primary ? brandGradient : 'transparent',
        color: warning ? colors.warning : primary ? '#ffffff' : colors.fg,
        fontSize: 14,
        fontWeight: 600,
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.5 : 1,
      }}
    >
      {children}
    </button>
  );
}

function ErrorLine({ text }: { text: string }) {
  const { colors } = useTheme();
  return (
    <p role="alert" style={{ margin: '8px 6px 0', fontSize: 13, color: colors.warning }}>
      {text}
    </p>
  );
}
