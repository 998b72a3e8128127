// The one backend client of the interface. The frame publishes it on the
// window; tests hand in their own with setSupabase.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

declare global {
  interface Window {
    __tolvaneSupabase?: SupabaseClient;
  }
}

let injected: SupabaseClient | null = null;

function env(name: 'VITE_SUPABASE_URL' | 'VITE_SUPABASE_ANON_KEY'): string {
  const value = (import.meta.env as Record<string, string | undefined> | undefined)?.[name];
  return typeof value === 'string' ? value.trim() : '';
}

/** The backend address: the build setting, else the page's own origin. */
export function backendUrl(): string {
  const configured = env('VITE_SUPABASE_URL');
  if (configured) return configured;
  if (typeof window !== 'undefined' && window.location?.origin) return window.location.origin;
  return 'http://127.0.0.1:8080';
}

export function getSupabase(): SupabaseClient {
  if (injected) return injected;
  const w = typeof window !== 'undefined' ? window : undefined;
  if (w?.__tolvaneSupabase) return w.__tolvaneSupabase;
  const client = createClient(backendUrl(), env('VITE_SUPABASE_ANON_KEY'), {
    auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: true },
  });
  if (w) w.__tolvaneSupabase = client;
  else injected = client;
  return client;
}

/** Replaces the client (tests, or the frame once it owns the session); null forgets it. */
export function setSupabase(client: SupabaseClient | null): void {
  injected = client;
}
