// The release notes of the running version.
export const RELEASE_NOTES = {
  title: 'Mises a jour Android',
  added: [
    'Notifications : chaque alerte peut maintenant etre ignoree individuellement ou effacee en un clic.',
    "Android : l'application signale maintenant quand une nouvelle version APK est disponible.",
  ],
  fixed: [
    'La fenetre ne deborde plus sur la barre de taches Windows au demarrage.',
    "Les mises a jour automatiques sont maintenant distribuees depuis le site web de l'editeur.",
  ],
} as const;

export const RELEASE_NOTES_KEY = 'brelane_release_notes_seen';

/** Shown by itself while the version acknowledged on this device is not the running one. */
export function releaseNotesDue(version: string, storage: Storage | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(RELEASE_NOTES_KEY) !== version;
  } catch {
    return false;
  }
}

export function acknowledgeReleaseNotes(version: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(RELEASE_NOTES_KEY, version);
  } catch {
    // storage refused: the notes come back at the next start
  }
}
