// Build-time settings. The backend's base address and publishable key are one
// pair shared with the native build; both read the same variables:
//   VITE_RH_BACKEND_URL  (default: a local development backend)
//   VITE_RH_BACKEND_KEY  (default: a placeholder key that only a local backend accepts)
// The Android-only feedback actions use VITE_RH_STORE_URL and VITE_RH_SUPPORT_EMAIL.
// VITE_RH_REVIEWER_EMAIL names the one reviewer account that signs in with an
// access code; the code itself is checked by the backend and never ships here.

export const DEFAULT_BACKEND_URL = 'http://127.0.0.1:54321';
export const DEFAULT_BACKEND_KEY = 'sb_publishable_LOCAL-DEVELOPMENT-ONLY-not-a-real-key';

function setting(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

const env = import.meta.env;

export const config = Object.freeze({
  backendUrl: setting(env.VITE_RH_BACKEND_URL, DEFAULT_BACKEND_URL).replace(/\/+$/, ''),
  backendKey: setting(env.VITE_RH_BACKEND_KEY, DEFAULT_BACKEND_KEY),
  storeUrl: setting(env.VITE_RH_STORE_URL, 'https://play.google.com/store/apps/details?id=com.ravlohub.app'),
  supportEmail: setting(env.VITE_RH_SUPPORT_EMAIL, 'support@ravlohub.app'),
  reviewerEmail: setting(env.VITE_RH_REVIEWER_EMAIL, 'reviewer@ravlohub.app').toLowerCase(),
});
