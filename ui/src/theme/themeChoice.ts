// The theme choice and the look it gives.

export type ThemeChoice = 'light' | 'dark' | 'system';
export type Look = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'rh-theme-v2';
export const DEFAULT_THEME: ThemeChoice = 'dark';

/** Absent or any other stored value means "dark". */
export function parseThemeChoice(stored: unknown): ThemeChoice {
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : DEFAULT_THEME;
}

export function effectiveLook(choice: ThemeChoice, systemPrefersDark: boolean): Look {
  if (choice === 'system') return systemPrefersDark ? 'dark' : 'light';
  return choice;
}
