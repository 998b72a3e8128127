import { describe, expect, test } from 'vitest';
import { createClient } from '@supabase/supabase-js';
import {
  CONSENT_REQUIRED,
  PASSWORDS_DIFFER,
  PASSWORD_TOO_SHORT,
  UNKNOWN_AUTH_ERROR,
  authErrorMessage,
  checkSignInForm,
  networkMessage,
} from './authMessages';

describe('checkSignInForm', () => {
  test.each([
    ['signin', 'abcde', '', false, PASSWORD_TOO_SHORT],
    ['signin', 'abcdef', '', false, null],
    ['signup', 'abcde', 'abcde', true, PASSWORD_TOO_SHORT],
    ['signup', 'abcdef', 'abcdeg', false, PASSWORDS_DIFFER],
    ['signup', 'abcde', 'abcdx', false, PASSWORDS_DIFFER],
    ['signup', 'abcdef', 'abcdef', false, CONSENT_REQUIRED],
    ['signup', 'abcde', 'abcde', false, CONSENT_REQUIRED],
    ['signup', 'abcdef', 'abcdef', true, null],
  ] as const)('%s %j/%j consent %s → %s', (mode, password, confirmPassword, consent, expected) => {
    expect(checkSignInForm({ mode, password, confirmPassword, consent })).toBe(expected);
  });
});

describe('authErrorMessage', () => {
  test('the network message names the address and both build settings', () => {
    expect(networkMessage('https://exemple.supabase.co')).toBe(
      "Impossible de joindre Supabase (https://exemple.supabase.co). Vérifie que le projet existe encore, qu'il n'est pas en pause, et que VITE_SUPABASE_URL / VITE_SUPABASE_ANON_KEY sont corrects.",
    );
  });

  test('a backend that cannot be reached gives the network message', async () => {
    // Nothing listens on port 9 of the loopback address.
    const client = createClient('http://127.0.0.1:9', 'sb_publishable_test', {
      auth: { persistSession: false, autoRefreshToken: false },
    });
    const { error } = await client.auth.signInWithPassword({ email: 'a@b.fr', password: 'abcdef' });
    expect(authErrorMessage(error)).toBe(networkMessage());
    expect(authErrorMessage(new TypeError('Failed to fetch'))).toBe(networkMessage());
  });

  test('other errors keep their message; anything else is unknown', () => {
    expect(authErrorMessage({ name: 'AuthApiError', status: 400, message: 'Invalid login credentials' })).toBe('Invalid login credentials');
    expect(authErrorMessage(new Error('Compte bloque'))).toBe('Compte bloque');
    expect(authErrorMessage('texte')).toBe(UNKNOWN_AUTH_ERROR);
    expect(authErrorMessage(undefined)).toBe(UNKNOWN_AUTH_ERROR);
  });
});
