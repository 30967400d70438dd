import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { webGet, webSet } from '../storage/webStorage';
import { BackgroundBlobs } from './BackgroundBlobs';
import { darkPalette, lightPalette, type Palette } from './palette';
import { effectiveLook, parseThemeChoice, THEME_STORAGE_KEY, type ThemeChoice } from './themeChoice';

export interface ThemeValue {
  theme: ThemeChoice;
  setTheme(choice: ThemeChoice): void;
  colors: Palette;
  isDark: boolean;
}

const ThemeContext = createContext<ThemeValue | null>(null);
const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia(DARK_QUERY).matches;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setChoice] = useState<ThemeChoice>(() => parseThemeChoice(webGet(THEME_STORAGE_KEY)));
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);

  // Follow the system's preference only while the choice is "system".
  useEffect(() => {
    if (theme !== 'system' || typeof matchMedia !== 'function') return;
    const mq = matchMedia(DARK_QUERY);
    setPrefersDark(mq.matches);
    const onChange = (e: MediaQueryListEvent) => setPrefersDark(e.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, [theme]);

  const look = effectiveLook(theme, prefersDark);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', look);
  }, [look]);

  const setTheme = useCallback((choice: ThemeChoice) => {
    webSet(THEME_STORAGE_KEY, choice);
    setChoice(choice);
  }, []);

  const value = useMemo<ThemeValue>(
    () => ({ theme, setTheme, colors: look === 'dark' ? darkPalette : lightPalette, isDark: look === 'dark' }),
    [theme, setTheme, look],
  );

  return (
    <ThemeContext.Provider value={value}>
      <BackgroundBlobs isDark={look === 'dark'} />
      {children}
    </ThemeContext.Provider>
  );
}

export function useTheme(): ThemeValue {
  const v = useContext(ThemeContext);
  if (!v) throw new Error('useTheme must be used within ThemeProvider');
  return v;
}
