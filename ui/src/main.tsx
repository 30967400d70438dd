import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { BRIDGE_MISSING, hasBridge, invoke } from './native/bridge';

type Boot =
  | { state: 'loading' }
  | { state: 'ready'; version: string }
  | { state: 'failed'; text: string };

function App() {
  const [boot, setBoot] = useState<Boot>(() =>
    hasBridge() ? { state: 'loading' } : { state: 'failed', text: BRIDGE_MISSING },
  );

  useEffect(() => {
    if (!hasBridge()) return;
    let live = true;
    invoke<unknown>('plugin:app|version').then(
      (version) => {
        if (!live) return;
        if (typeof version === 'string') setBoot({ state: 'ready', version });
        else setBoot({ state: 'failed', text: 'Unexpected answer to plugin:app|version' });
      },
      (err: unknown) => {
        if (live) setBoot({ state: 'failed', text: err instanceof Error ? err.message : String(err) });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main style={{ fontFamily: 'system-ui, sans-serif', padding: '2rem' }}>
      {boot.state === 'loading' && <p data-state="loading">Starting RavloHub…</p>}
      {boot.state === 'ready' && <h1 data-state="ready">RavloHub {boot.version}</h1>}
      {boot.state === 'failed' && (
        <p data-state="failed" role="alert">
          {boot.text}
        </p>
      )}
    </main>
  );
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
