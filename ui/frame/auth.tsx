// The session: who is signed in, whether that user is an operator, and the
// sign-in operations, for every page.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Session, User } from '@supabase/supabase-js';
import { authErrorMessage, resetRefusalMessage } from './authMessages';
import { getSupabase } from '../core/backend';
import { forgetLastingMemos } from '../kit/lastingMemo';
import { forgetEmailLogs } from '../output/email/useEmailLog';

export interface AuthResult {
  error: string | null;
}

export interface SignInResult extends AuthResult {
  /** Refused because the address is not confirmed yet. */
  unconfirmed: boolean;
}

export interface SignUpResult extends AuthResult {
  /** The account waits for its address to be confirmed by the link mailed to it. */
  needsConfirmation: boolean;
}

export type Provider = 'google' | 'azure';

export interface AuthState {
  session: Session | null;
  user: User | null;
  loading: boolean;
  isAdmin: boolean;
  signIn: (email: string, password: string) => Promise<SignInResult>;
  signUp: (email: string, password: string) => Promise<SignUpResult>;
  signInWithProvider: (provider: Provider) => Promise<AuthResult>;
  signOut: () => Promise<AuthResult>;
  resendConfirmation: (email: string) => Promise<AuthResult>;
  requestPasswordReset: (email: string) => Promise<AuthResult>;
  /** Opened from a password-recovery link: the new password is still to be chosen. */
  recovering: boolean;
  setNewPassword: (password: string) => Promise<AuthResult>;
}

export const signOutFailure = (reason: string) => `La déconnexion a échoué : ${reason} Vous êtes toujours connecté ; réessayez.`;

/** Where e-mail links bring the browser back: this very interface. */
function backHere(): string | undefined {
  return typeof window !== 'undefined' ? window.location.origin + '/' : undefined;
}

/** The recovery link's fragment, read before the client clears it. */
function openedFromRecoveryLink(): boolean {
  if (typeof window === 'undefined') return false;
  return new URLSearchParams(window.location.hash.replace(/^#/, '')).get('type') === 'recovery';
}

const AuthContext = createContext<AuthState | null>(null);

/** Any error, or a call that throws, counts as not being an operator. */
export async function checkIsAdmin(): Promise<boolean> {
  try {
    const { data, error } = await getSupabase().rpc('is_admin');
    return !error && data === true;
  } catch {
    return false;
  }
}

async function guarded(run: () => Promise<{ error: unknown }>): Promise<AuthResult> {
  try {
    const { error } = await run();
    return { error: error ? authErrorMessage(error) : null };
  } catch (e) {
    return { error: authErrorMessage(e) };
  }
}

/** Reads the error an authorisation address answers with instead of sending the browser to it. */
async function providerRefusal(url: string): Promise<string | null> {
  let res: Response;
  try {
    res = await fetch(url, { redirect: 'manual', credentials: 'omit' });
  } catch {
    return null; // another origin that will not answer a script: let the browser go
  }
  if (res.type === 'opaqueredirect' || (res.status >= 300 && res.status < 400) || res.ok) return null;
  try {
    const body = (await res.json()) as { msg?: unknown; message?: unknown; error_description?: unknown };
    const text = body.msg ?? body.message ?? body.error_description;
    if (typeof text === 'string' && text !== '') return text;
  } catch {
    // not JSON
  }
  return `Erreur ${res.status}`;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [session, setSession] = useState<Session | null>(null);
  const [isAdmin, setIsAdmin] = useState(false);
  const [loading, setLoading] = useState(true);
  const [recovering, setRecovering] = useState(openedFromRecoveryLink);
  // Only the latest lookup may write: a slow operator check must not overwrite a newer session.
  const generation = useRef(0);

  // The operator flag of the last access token asked about: the client announces
  // the same session more than once at start, and the answer cannot differ.
  const known = useRef<{ token: string; admin: Promise<boolean> } | null>(null);
  const lastUser = useRef<string | null>(null);

  const adopt = useCallback(async (next: Session | null) => {
    const mine = ++generation.current;
    let admin = false;
    if (next) {
      const token = next.access_token;
      if (known.current?.token !== token) known.current = { token, admin: checkIsAdmin() };
      admin = await known.current.admin;
    }
    if (mine !== generation.current) return;
    // Lists and sent marks kept across visits belong to the account that read them.
    const user = next?.user?.id ?? null;
    if (user !== lastUser.current) {
      forgetLastingMemos();
      forgetEmailLogs();
      lastUser.current = user;
    }
    // Session and operator flag change together, so no business load starts for an operator.
    setSession(next);
    setIsAdmin(admin);
    setLoading(false);
  }, []);

  useEffect(() => {
    const client = getSupabase();
    (async () => {
      try {
        const { data, error } = await client.auth.getSession();
        if (error) throw error;
        await adopt(data.session);
      } catch (e) {
        console.error('Erreur session Supabase:', e);
        await adopt(null);
      }
    })();
    const { data } = client.auth.onAuthStateChange((event, next) => {
      // The stored session is already being read above.
      if (event === 'INITIAL_SESSION') return;
      if (event === 'PASSWORD_RECOVERY') setRecovering(true);
      // Calls to the client from inside its own notification would wait on its lock.
      setTimeout(() => void adopt(next), 0);
    });
    return () => data.subscription.unsubscribe();
  }, [adopt]);

  const signIn = useCallback(async (email: string, password: string): Promise<SignInResult> => {
    let unconfirmed = false;
    const result = await guarded(async () => {
      const { error } = await getSupabase().auth.signInWithPassword({ email, password });
      unconfirmed = (error as { code?: string } | null)?.code === 'email_not_confirmed';
      return { error };
    });
    return { ...result, unconfirmed };
  }, []);
  const signUp = useCallback(async (email: string, password: string): Promise<SignUpResult> => {
    let needsConfirmation = false;
    const result = await guarded(async () => {
      const { data, error } = await getSupabase().auth.signUp({ email, password, options: { emailRedirectTo: backHere() } });
      needsConfirmation = !error && !data.session;
      return { error };
    });
    return { ...result, needsConfirmation };
  }, []);
  const resendConfirmation = useCallback(
    (email: string) =>
      guarded(() => getSupabase().auth.resend({ type: 'signup', email, options: { emailRedirectTo: backHere() } })),
    [],
  );
  const requestPasswordReset = useCallback(async (email: string): Promise<AuthResult> => {
    try {
      const { error } = await getSupabase().auth.resetPasswordForEmail(email, { redirectTo: backHere() });
      return { error: error ? resetRefusalMessage(error) : null };
    } catch (e) {
      return { error: authErrorMessage(e) };
    }
  }, []);
  const setNewPassword = useCallback(async (password: string) => {
    const result = await guarded(() => getSupabase().auth.updateUser({ password }));
    if (!result.error) setRecovering(false);
    return result;
  }, []);
  const signInWithProvider = useCallback(
    (provider: Provider) =>
      guarded(async () => {
        const { data, error } = await getSupabase().auth.signInWithOAuth({
          provider,
          options: { redirectTo: window.location.origin, skipBrowserRedirect: true },
        });
        if (error) return { error };
        const refusal = await providerRefusal(data.url);
        if (refusal) return { error: new Error(refusal) };
        window.location.assign(data.url);
        return { error: null };
      }),
    [],
  );
  const signOut = useCallback(async () => {
    const result = await guarded(() => getSupabase().auth.signOut());
    // A refused sign-out leaves the session open: keep all of it, operator rights included, and say so.
    if (result.error) return { error: signOutFailure(result.error) };
    generation.current++;
    known.current = null;
    setIsAdmin(false);
    setRecovering(false);
    setSession(null);
    return result;
  }, []);

  const value = useMemo<AuthState>(
    () => ({
      session,
      user: session?.user ?? null,
      loading,
      isAdmin,
      signIn,
      signUp,
      signInWithProvider,
      signOut,
      resendConfirmation,
      requestPasswordReset,
      recovering,
      setNewPassword,
    }),
    [session, loading, isAdmin, signIn, signUp, signInWithProvider, signOut, resendConfirmation, requestPasswordReset, recovering, setNewPassword],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  const state = useContext(AuthContext);
  if (!state) throw new Error('useAuth must be used within AuthProvider');
  return state;
}
