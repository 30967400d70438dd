import { describe, expect, it } from 'vitest';
import { canSubmitName, initialTabs, tabsReducer, type TabsEvent, type TabsState } from './feedTabsState';

const run = (events: TabsEvent[], from: TabsState = initialTabs): TabsState => events.reduce(tabsReducer, from);

describe('the tab strip forms', () => {
  it.each<[string, TabsEvent[], Partial<TabsState>]>([
    ['a click on the viewed tab opens its edit form with its name', [{ type: 'viewedTabClick', name: 'Rock' }], { form: 'edit', editName: 'Rock' }],
    ['a second click closes it', [{ type: 'viewedTabClick', name: 'Rock' }, { type: 'viewedTabClick', name: 'Rock' }], { form: 'none' }],
    [
      'opening the edit form closes the create form',
      [{ type: 'plus' }, { type: 'viewedTabClick', name: 'Rock' }],
      { creating: false, form: 'edit' },
    ],
    ['"+" closes the edit form and opens the create form', [{ type: 'viewedTabClick', name: 'Rock' }, { type: 'plus' }], { creating: true, form: 'none' }],
    [
      'the delete confirmation takes the edit form’s place; a click on the tab brings the edit form back',
      [{ type: 'viewedTabClick', name: 'Rock' }, { type: 'askDelete' }, { type: 'viewedTabClick', name: 'Rock' }],
      { form: 'edit' },
    ],
    [
      'Cancel closes the create form and clears its name and error',
      [{ type: 'plus' }, { type: 'createName', text: 'x' }, { type: 'started' }, { type: 'created', ok: false }, { type: 'createCancel' }],
      { creating: false, createName: '', createError: false, busy: false },
    ],
    [
      'a failed create keeps the form and its name and shows the error',
      [{ type: 'plus' }, { type: 'createName', text: 'Jazz' }, { type: 'started' }, { type: 'created', ok: false }],
      { creating: true, createName: 'Jazz', createError: true, busy: false },
    ],
    [
      'a created feed clears the name and closes the form',
      [{ type: 'plus' }, { type: 'createName', text: 'Jazz' }, { type: 'started' }, { type: 'created', ok: true }],
      { creating: false, createName: '', createError: false },
    ],
    [
      'a failed rename keeps the edit form and shows the error',
      [{ type: 'viewedTabClick', name: 'Rock' }, { type: 'started' }, { type: 'edited', ok: false }],
      { form: 'edit', editError: true, busy: false },
    ],
    [
      'a change of the viewed feed closes the edit form, the confirmation and the error, not the create form',
      [{ type: 'plus' }, { type: 'viewedTabClick', name: 'Rock' }, { type: 'askDelete' }, { type: 'started' }, { type: 'edited', ok: false }, { type: 'plus' }, { type: 'viewedChanged' }],
      { form: 'none', editError: false, creating: true },
    ],
  ])('%s', (_, events, want) => {
    expect(run(events)).toMatchObject(want);
  });

  it('runs one operation at a time', () => {
    const busy = run([{ type: 'viewedTabClick', name: 'Rock' }, { type: 'started' }]);
    expect(busy.busy).toBe(true);
    expect(canSubmitName('Metal', busy.busy)).toBe(false);
    expect(canSubmitName('  ', false)).toBe(false);
    expect(canSubmitName(' Metal ', false)).toBe(true);
  });
});
