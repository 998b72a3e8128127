// Failures met against a server that does not answer, through every part of the client library.
import { createClient } from '@supabase/supabase-js';
import { describe, expect, it } from 'vitest';
import { errorText, UNREACHABLE_TEXT } from './errors';

// Port 9 (discard) is closed on test machines: every request fails before any answer.
const gone = createClient('http://127.0.0.1:9', 'sb_publishable_x', { auth: { persistSession: false, autoRefreshToken: false } });

describe('errorText', () => {
  it.each([
    ['a table write', async () => (await gone.from('clients').insert({ nom: 'Durand' })).error],
    ['a server function', async () => (await gone.functions.invoke('document-pdf', { body: {} })).error],
    ['a file upload', async () => (await gone.storage.from('logos').upload('a/b.png', new Blob(['x']))).error],
    ['a sign-in', async () => (await gone.auth.signInWithPassword({ email: 'a@example.com', password: 'secret1' })).error],
    ['a fetch of our own', async () => fetch('http://127.0.0.1:9/').then(() => null, (e: unknown) => e)],
  ])('says the server cannot be reached after %s', async (_, fail) => {
    const error = await fail();
    expect(error).toBeTruthy();
    expect(errorText(error)).toBe(UNREACHABLE_TEXT);
  });

  it.each([
    [new Error('Erreur preparation PDF : TypeError: Failed to fetch'), `Erreur preparation PDF : ${UNREACHABLE_TEXT}`],
    [{ message: 'duplicate key value violates unique constraint "devis_numero_key"', code: '23505' }, 'duplicate key value violates unique constraint "devis_numero_key"'],
    [{ error_description: 'Invalid login credentials' }, 'Invalid login credentials'],
    [new Error('Client invalide.'), 'Client invalide.'],
  ])('keeps the words of other failures: %s', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
