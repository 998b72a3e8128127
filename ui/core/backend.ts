// The one backend client of the interface, created once per page life and
// published on the window so that every module (and a second copy of this
// module after a hot reload) finds the same one.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

declare global {
  interface Window {
    __tolvaneSupabase?: SupabaseClient;
  }
}

/** Names of the two build settings that hold the backend address and key. */
export const URL_SETTING = 'VITE_SUPABASE_URL';
export const KEY_SETTING = 'VITE_SUPABASE_ANON_KEY';

function buildSetting(name: typeof URL_SETTING | typeof KEY_SETTING): string {
  const value = (import.meta.env as Record<string, string | undefined> | undefined)?.[name];
  return typeof value === 'string' ? value.trim() : '';
}

/** A value the serving program writes into every page it serves. */
function servedMeta(name: string): string {
  if (typeof document === 'undefined') return '';
  const meta = document.querySelector(`meta[name="${name}"]`);
  return meta?.getAttribute('content')?.trim() ?? '';
}

/** The key the serving backend (or the desktop window) writes into every page. */
function servedKey(): string {
  return servedMeta('tolvane-anon-key');
}

/**
 * The backend address: the build setting, else the one the desktop window
 * hands its pages (its own backend or the configured one), else the address
 * the page came from.
 */
export function backendUrl(): string {
  const configured = buildSetting(URL_SETTING);
  if (configured) return configured;
  const handed = servedMeta('tolvane-backend-url');
  if (handed) return handed;
  if (typeof window !== 'undefined' && window.location?.origin && window.location.origin !== 'null')
    return window.location.origin;
  return 'http://127.0.0.1:8080';
}

export function backendKey(): string {
  return buildSetting(KEY_SETTING) || servedKey();
}

export const SUPABASE_URL: string = backendUrl();
export const SUPABASE_ANON_KEY: string = backendKey();
export const SUPABASE_CONFIG_SOURCE = 'env';

let injected: SupabaseClient | null = null;

export function getSupabase(): SupabaseClient {
  if (injected) return injected;
  const w = typeof window !== 'undefined' ? window : undefined;
  if (w?.__tolvaneSupabase) return w.__tolvaneSupabase;
  const client = createClient(backendUrl(), backendKey(), {
    auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: true },
  });
  if (w) w.__tolvaneSupabase = client;
  else injected = client;
  return client;
}

/** Replaces the client (tests hand in their own); null forgets it. */
export function setSupabase(client: SupabaseClient | null): void {
  injected = client;
}
