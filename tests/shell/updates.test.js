// The window's update methods, end to end through the bridge to the shell's
// updater (the signed download and install are covered by update_tests).
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { makeHome, startDisplay, startWindow } from './window.js';

const here = path.dirname(fileURLToPath(import.meta.url));

describe('tolvane updates', () => {
  let screen, home, win, result;

  before(async () => {
    screen = await startDisplay(1600, 1000);
    home = makeHome();
    win = startWindow(screen.display, home, { TOLVANE_TEST_PROBE: path.join(here, 'updates-probe.js') });
    result = await win.probe(0);
  });

  after(() => {
    win?.child.kill('SIGKILL');
    screen?.stop();
    home?.remove();
  });

  it('offers checkForUpdates and restart on window.__tolvaneShell', () => {
    assert.deepEqual(result.methods, ['function', 'function']);
  });

  it('refuses to install before a check has found an offer', () => {
    assert.equal(result.early.ok, false);
    assert.match(result.early.message, /aucune mise à jour n'a été trouvée/);
  });

  it('answers the check from the updater, never as an unknown or refused command', () => {
    // A build without a publisher key says so; one with a key answers or names its failure.
    if (result.check.ok) assert.ok(['up_to_date', 'available'].includes(result.check.value.status));
    else assert.match(result.check.message, /clé publique|mise à jour|manifeste|HTTP|téléchargement|adresse/);
  });
});
