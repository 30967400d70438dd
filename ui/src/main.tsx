// Boot: migrate a legacy session into the native store, create the backend
// client, compute the platform flags, set up the texts, then render the root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot';
import { createBackendClient } from './backend/client';
import { setupTexts } from './i18n/setup';
import { kvGet, kvSet } from './native/bridge';
import { platform } from './platform/platform';
import { migrateAuthStorage } from './storage/migrateAuthStorage';
import { webGet, webRemove } from './storage/webStorage';
import { ThemeProvider } from './theme/ThemeProvider';
import './styles/global.css';

async function boot(): Promise<void> {
  await migrateAuthStorage({ kvGet, kvSet, webGet, webRemove, log: console });
  const client = createBackendClient();
  document.documentElement.dataset.platform = platform.isAndroid
    ? 'android'
    : platform.isIos
      ? 'ios'
      : platform.isDesktop
        ? 'desktop'
        : 'browser';
  await setupTexts();
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider>
        <AppRoot client={client} />
      </ThemeProvider>
    </StrictMode>,
  );
}

void boot();
