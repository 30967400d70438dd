// The forms of the feed tab strip as one value and its transitions: the create
// form, the viewed tab's edit form and the delete confirmation that takes its
// place, their texts, errors and the busy flag that lets one operation run at a time.

export type TabsForm = 'none' | 'edit' | 'confirm';

export interface TabsState {
  readonly creating: boolean;
  readonly createName: string;
  readonly createError: boolean;
  /** The edit form, or the delete confirmation in its place. */
  readonly form: TabsForm;
  readonly editName: string;
  readonly editError: boolean;
  /** An operation runs: create, rename or delete. */
  readonly busy: boolean;
}

export type TabsEvent =
  | { readonly type: 'plus' }
  | { readonly type: 'createName'; readonly text: string }
  | { readonly type: 'createCancel' }
  | { readonly type: 'viewedTabClick'; readonly name: string }
  | { readonly type: 'editName'; readonly text: string }
  | { readonly type: 'editCancel' }
  | { readonly type: 'askDelete' }
  | { readonly type: 'confirmCancel' }
  | { readonly type: 'viewedChanged' }
  | { readonly type: 'started' }
  | { readonly type: 'created'; readonly ok: boolean }
  | { readonly type: 'edited'; readonly ok: boolean };

export const initialTabs: TabsState = {
  creating: false,
  createName: '',
  createError: false,
  form: 'none',
  editName: '',
  editError: false,
  busy: false,
};

export function tabsReducer(s: TabsState, e: TabsEvent): TabsState {
  switch (e.type) {
    case 'plus':
      return { ...s, creating: true, form: 'none' };
    case 'createName':
      return { ...s, createName: e.text };
    case 'createCancel':
      return { ...s, creating: false, createName: '', createError: false };
    case 'viewedTabClick':
      if (s.form === 'edit') return { ...s, form: 'none' };
      return { ...s, form: 'edit', editName: e.name, editError: false, creating: false };
    case 'editName':
      return { ...s, editName: e.text };
    case 'editCancel':
      return { ...s, form: 'none' };
    case 'askDelete':
      return s.form === 'edit' ? { ...s, form: 'confirm' } : s;
    case 'confirmCancel':
      return { ...s, form: 'none' };
    case 'viewedChanged':
      return s.form === 'none' && !s.editError ? s : { ...s, form: 'none', editError: false };
    case 'started':
      return { ...s, busy: true, createError: false, editError: false };
    case 'created':
      return e.ok
        ? { ...s, busy: false, creating: false, createName: '' }
        : { ...s, busy: false, createError: true };
    case 'edited':
      return e.ok ? { ...s, busy: false, form: 'none' } : { ...s, busy: false, editError: true };
  }
}

/** Create and Save work with a non-blank name while nothing runs. */
export const canSubmitName = (text: string, busy: boolean): boolean => !busy && text.trim() !== '';
