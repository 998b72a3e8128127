import { describe, expect, it } from 'vitest';
import { NO_MAIL_RESET, PASSWORDS_DIFFER, PASSWORD_TOO_SHORT, linkNoticeOf, resetRefusalMessage } from '../frame/authMessages';
import {
  CODE_FORMAT,
  CURRENT_PASSWORD_REQUIRED,
  EMAIL_INVALID,
  EMAIL_NEEDS_PASSWORD,
  EMAIL_SAME,
  asksForProof,
  emailChangeOutcome,
  emailChangeProblem,
  emailChanged,
  emailLinksSent,
  passwordChangeAttributes,
  passwordChangeProblem,
  type Proof,
} from './accountSecurity';

const current = (currentPassword: string): Proof => ({ kind: 'current', currentPassword });
const code = (c: string): Proof => ({ kind: 'code', code: c });

describe('password form', () => {
  it.each([
    [current(''), 'nouveau-1', 'nouveau-1', CURRENT_PASSWORD_REQUIRED],
    [code('12345'), 'nouveau-1', 'nouveau-1', CODE_FORMAT],
    [code('12a456'), 'nouveau-1', 'nouveau-1', CODE_FORMAT],
    [current('ancien-1'), 'court', 'court', PASSWORD_TOO_SHORT],
    [current('ancien-1'), 'nouveau-1', 'nouveau-2', PASSWORDS_DIFFER],
    [current('ancien-1'), 'nouveau-1', 'nouveau-1', null],
    [code(' 012345 '), 'nouveau-1', 'nouveau-1', null],
  ])('%j, %j/%j gives %j', (proof, password, confirmPassword, problem) => {
    expect(passwordChangeProblem({ proof, password, confirmPassword })).toBe(problem);
  });

  it('sends the proof the way supabase-js names it, never both', () => {
    expect(passwordChangeAttributes({ proof: current('ancien-1'), password: 'nouveau-1', confirmPassword: 'nouveau-1' })).toEqual({
      password: 'nouveau-1',
      current_password: 'ancien-1',
    });
    expect(passwordChangeAttributes({ proof: code(' 012345'), password: 'nouveau-1', confirmPassword: 'nouveau-1' })).toEqual({
      password: 'nouveau-1',
      nonce: '012345',
    });
  });
});

describe('address form', () => {
  it.each([
    ['pas-une-adresse', false, '', EMAIL_INVALID],
    [' Moi@Exemple.fr ', false, '', EMAIL_SAME],
    ['autre@exemple.fr', true, '', EMAIL_NEEDS_PASSWORD],
    ['autre@exemple.fr', true, 'ancien-1', null],
    ['autre@exemple.fr', false, '', null],
  ])('%j (password asked: %j) gives %j', (email, askPassword, currentPassword, problem) => {
    expect(emailChangeProblem({ email, currentEmail: 'moi@exemple.fr', askPassword, currentPassword })).toBe(problem);
  });

  it('tells whether the address changed at once or waits for both links', () => {
    expect(emailChangeOutcome({ email: 'moi@exemple.fr', new_email: 'autre@exemple.fr' }, 'Autre@exemple.fr')).toBe(emailLinksSent('autre@exemple.fr'));
    expect(emailChangeOutcome({ email: 'autre@exemple.fr', new_email: null }, 'autre@exemple.fr')).toBe(emailChanged('autre@exemple.fr'));
  });

  it.each([
    [{ code: 'reauthentication_needed' }, true],
    [{ code: 'current_password_mismatch' }, true],
    [{ code: 'email_exists' }, false],
    [null, false],
  ])('refusal %j asks for the current password: %j', (error, expected) => {
    expect(asksForProof(error)).toBe(expected);
  });
});

describe('sign-in screen', () => {
  it('a server without mail sends a forgotten password to the administrator', () => {
    expect(resetRefusalMessage({ code: 'email_sending_disabled', message: 'x' })).toBe(NO_MAIL_RESET);
    expect(resetRefusalMessage(new Error('Trop de demandes'))).toBe('Trop de demandes');
  });

  it.each([
    ['#message=Lien+accept%C3%A9.+Confirmez+aussi', 'Lien accepté. Confirmez aussi'],
    ['#access_token=abc&message=x', null],
    ['#error=access_denied&error_description=x', null],
    ['', null],
  ])('link fragment %j gives the notice %j', (hash, notice) => {
    expect(linkNoticeOf(hash)).toBe(notice);
  });
});
