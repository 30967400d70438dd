/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// The page is served from files embedded in the native binary under the app's
// own scheme (rhapp://localhost/index.html), so every asset path is relative,
// nothing is fetched from the network and no source maps are shipped.
export default defineConfig({
  base: './',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'react' },
  },
  build: {
    outDir: 'dist',
    target: 'es2022',
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // One local bundle, read from the app's own files: no network cost to split for. Only
    // the translation tables are files of their own, each read when its language shows.
    chunkSizeWarningLimit: 1280,
    rolldownOptions: {
      // Only ASCII in the scripts (other characters written as escapes): the web view
      // then keeps each script's text one byte a character instead of two.
      output: { charset: 'ascii' },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: { name: 'unit', environment: 'node', include: ['src/**/*.test.ts'] },
      },
      {
        // The built interface in Debian's chromium with a fake native bridge.
        extends: true,
        test: {
          name: 'browser',
          environment: 'node',
          include: ['e2e/**/*.e2e.ts'],
          exclude: ['e2e/live/**'],
          globalSetup: ['e2e/support/globalSetup.ts'],
          fileParallelism: false,
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
      {
        // The same, signing in against the local backend started on a free port.
        extends: true,
        test: {
          name: 'backend',
          environment: 'node',
          include: ['e2e/live/**/*.e2e.ts'],
          globalSetup: ['e2e/support/liveSetup.ts'],
          fileParallelism: false,
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
