import { beforeEach, expect, test } from 'vitest';
import { acknowledgeReleaseNotes, releaseNotesDue } from './releaseNotes';

beforeEach(() => localStorage.clear());

test('the notes are due until this version is acknowledged, and again for the next one', () => {
  expect(releaseNotesDue('0.1.17')).toBe(true);
  acknowledgeReleaseNotes('0.1.17');
  expect(localStorage.getItem('brelane_release_notes_seen')).toBe('0.1.17');
  expect(releaseNotesDue('0.1.17')).toBe(false);
  expect(releaseNotesDue('0.1.18')).toBe(true);
});
