/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_RH_BACKEND_URL?: string;
  readonly VITE_RH_BACKEND_KEY?: string;
  readonly VITE_RH_STORE_URL?: string;
  readonly VITE_RH_SUPPORT_EMAIL?: string;
  readonly VITE_RH_REVIEWER_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
