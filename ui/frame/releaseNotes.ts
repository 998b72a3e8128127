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
