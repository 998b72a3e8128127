// The desktop window under Xvfb: a real tolvane with its packed interface,
// its embedded backend and its native services.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeHome, run, screenshot, startDisplay, startWindow, TOLVANE, windowColours, windowInfo } from './window.js';

const sqlite = (file, sql) => run('sqlite3', [file, sql]).then((s) => s.trim());

async function waitFor(check, ms = 10000) {
  const until = Date.now() + ms;
  while (!check() && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
  return check();
}

describe('tolvane on a 1600 × 1000 screen', () => {
  let screen, home, win, first, second, third, info, colours, savePath, shot;

  before(async () => {
    screen = await startDisplay(1600, 1000);
    home = makeHome();
    fs.mkdirSync(path.join(home.home, 'out'));
    savePath = path.join(home.home, 'out', 'Devis_D260001.pdf');
    win = startWindow(screen.display, home, { TOLVANE_TEST_SAVE_ANSWER: savePath });
    first = await win.probe(0);
    second = await win.probe(1);
    info = await windowInfo(screen.display, 'BRELANE');
    shot = path.join(process.env.TOLVANE_SHOT_DIR ?? home.home, 'tolvane-window.png');
    // The web process hands its frames to the window a moment after painting.
    for (let i = 0; i < 50 && !(colours > 50); i++) {
      colours = await screenshot(screen.display, shot, info);
      if (!(colours > 50)) await new Promise((r) => setTimeout(r, 100));
    }
    third = await win.probe(2);
  });

  after(() => {
    win?.child.kill('SIGKILL');
    screen?.stop();
    home?.remove();
  });

  it('opens one window titled BRELANE, 1280 × 800 and centred, that cannot be made smaller than 900 × 600', () => {
    assert.ok(info, 'no window titled BRELANE');
    assert.deepEqual([info.width, info.height, info.x, info.y], [1280, 800, 160, 100]);
    assert.deepEqual([info.minWidth, info.minHeight], [900, 600]);
    assert.deepEqual(first.size, [1280, 800]);
    assert.deepEqual(first.title, { ok: true, value: 'BRELANE' });
    assert.deepEqual(first.innerSize, { ok: true, value: { width: 1280, height: 800 } });
  });

  it('shows the packed interface, drawn in the window', () => {
    assert.equal(first.url, 'tolvane://app/');
    assert.equal(first.drawn, true);
    assert.equal(first.hasShell, true);
    assert.ok(fs.statSync(shot).size > 1000);
    // A blank or black window has a handful of colours; the interface has many.
    assert.ok(colours > 50, `only ${colours} colours in the window`);
  });

  it('serves the interface again when a deep route is reloaded', () => {
    assert.equal(second.step, 'reloaded');
    assert.equal(second.path, '/factures');
    assert.equal(second.drawn, true);
    // Signed in before the reload: the session is kept and the route is the invoices page.
    assert.equal(first.signedIn, true);
    assert.match(second.text, /Factures[\s\S]*Total\s:\s0,00\s€/);
  });

  it('sends its pages under the policy, with the script hashes and a nonce, and an inline script does not run', () => {
    assert.equal(first.served.status, 200);
    assert.match(first.served.type, /^text\/html/);
    const policy = first.served.policy ?? '';
    assert.match(policy, /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-[A-Za-z0-9+/]{43}='/);
    assert.match(policy, /'nonce-[A-Za-z0-9+/]{22}=='; style-src 'self' 'unsafe-inline';/);
    assert.match(policy, /object-src 'none'; base-uri 'self'; form-action 'self'$/);
    assert.equal(first.inline.ran, false);
    assert.ok(first.inline.violations.some((d) => d.startsWith('script-src')), JSON.stringify(first.inline));
  });

  it('refuses a request without the key, and commands it does not grant, with their messages', () => {
    const cases = [
      [first.forged, false, 'Requete refusee : cle du pont absente ou invalide'],
      [first.wrongKey, false, 'Requete refusee : cle du pont absente ou invalide'],
      [first.refused, false, 'Command store.execute not allowed by ACL'],
      [first.unknown, false, 'Command app.restart not found'],
    ];
    for (const [result, ok, message] of cases) assert.deepEqual(result, { ok, message });
    assert.deepEqual(first.version, { ok: true, value: '0.1.17' });
    // A page the view was navigated to is refused even with the right key.
    assert.deepEqual(third, { step: 'foreign', keyKnown: true, refused: 'Requete refusee : page inconnue' });
  });

  it('hands a "_blank" web link to the user\'s browser, and refuses to open a file path', async () => {
    assert.equal(first.linkStayed, true);
    assert.ok(await waitFor(() => home.opened().includes('https://example.com/aide?x=1')), JSON.stringify(home.opened()));
    assert.deepEqual(first.openFile, { ok: false, message: 'Lien refuse : /etc/passwd' });
    assert.deepEqual(first.openFileUri, { ok: false, message: 'Lien refuse : file:///etc/passwd' });
  });

  it('writes the PDF where the save dialog answered and nowhere else, then opens it', async () => {
    assert.deepEqual(first.saved, { ok: true, value: savePath });
    assert.equal(first.write.ok, true, first.write.message);
    const written = fs.readFileSync(savePath);
    assert.deepEqual([...written], Array.from({ length: 300 }, (_, i) => i % 256));
    assert.equal(first.writeElsewhere.ok, false);
    assert.match(first.writeElsewhere.message, /^Ecriture refusee : .*autre\.pdf n'a pas ete choisi/);
    assert.equal(first.writeDotDot.ok, false);
    assert.deepEqual(fs.readdirSync(path.dirname(savePath)), ['Devis_D260001.pdf']);
    assert.equal(first.openSaved.ok, true, first.openSaved.message);
    // The PDF application receives the file (GIO passes a local file as its path).
    const openedSaved = () => home.opened().some((t) => t === savePath || t === `file://${savePath}`);
    assert.ok(await waitFor(openedSaved), JSON.stringify(home.opened()));
  });

  it('creates the local database with its tables in the per-user folder', async () => {
    const db = path.join(home.appFolder, 'brelane.db');
    const tables = (await sqlite(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).split('\n');
    assert.deepEqual(tables, ['_migrations', 'chantiers', 'clients', 'compteurs', 'devis', 'factures', 'profil']);
    assert.equal(await sqlite(db, 'SELECT cle || valeur FROM compteurs ORDER BY cle'), 'devis0\nfactures0');
  });

  it('stops its backend with the window, keeping the last write', async () => {
    assert.match(first.backend, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal(first.signup.status, 200);
    win.child.kill('SIGTERM');
    const end = await win.exited;
    assert.deepEqual(end, { code: 0, signal: null }, win.stderr());
    const users = await sqlite(path.join(home.appFolder, 'backend', 'tolvane.db'),
      "SELECT count(*) FROM auth_users WHERE email = 'fenetre@example.com'");
    assert.equal(users, '1');
  });
});

describe('tolvane on a screen smaller than its window, with a remote backend', () => {
  let screen, home, win, probe, info, alertBox, alertColours;

  before(async () => {
    screen = await startDisplay(1024, 700);
    home = makeHome();
    const small = path.join(home.home, 'probe.js');
    fs.writeFileSync(
      small,
      // The interface fits a window taller than the screen to its height.
      "alert('Bonjour depuis la page');\n" +
        'for (let i = 0; i < 100 && innerHeight > screen.availHeight; i++) await new Promise((r) => setTimeout(r, 50));\n' +
        "return { size: [innerWidth, innerHeight], backend: document.querySelector('meta[name=\"tolvane-backend-url\"]').content, key: document.querySelector('meta[name=\"tolvane-anon-key\"]').content };",
    );
    win = startWindow(screen.display, home, {
      TOLVANE_TEST_PROBE: small,
      TOLVANE_BACKEND_URL: 'https://api.example.fr/',
      TOLVANE_BACKEND_ANON_KEY: 'cle-publique',
    });
    probe = await win.probe(0);
    info = await windowInfo(screen.display, 'BRELANE');
    alertBox = await windowInfo(screen.display, 'BRELANE', 'Tolvane');
    if (alertBox) alertColours = await windowColours(screen.display, alertBox.id);
    win.child.kill('SIGTERM');
    await win.exited;
  });

  after(() => {
    win?.child.kill('SIGKILL');
    screen?.stop();
    home?.remove();
  });

  it('is fitted by the interface to the screen height, and keeps its minimum', () => {
    assert.deepEqual([info.width, info.height, info.minWidth, info.minHeight], [1280, 700, 900, 600]);
    assert.deepEqual(probe.size, [1280, 700]);
  });

  it("shows the page's alert as a native dialog, without holding the page", () => {
    // The probe went on past alert() while the dialog stays open.
    assert.ok(probe.size);
    assert.ok(alertBox, 'no dialog window');
    assert.ok(alertColours > 3, `dialog drawn with ${alertColours} colours`);
  });

  it('hands the interface the configured backend and starts none of its own', () => {
    assert.equal(probe.backend, 'https://api.example.fr');
    assert.equal(probe.key, 'cle-publique');
    assert.equal(fs.existsSync(path.join(home.appFolder, 'backend')), false);
  });
});

describe('a start that fails', () => {
  it('stops with "Erreur au démarrage de Tolvane" and a failure status', async () => {
    const home = makeHome();
    const screen = await startDisplay(1024, 768);
    const cases = [
      [{}, 'aucun affichage graphique'],
      [{ DISPLAY: screen.display, TOLVANE_BACKEND_URL: 'ftp://example.fr' }, 'TOLVANE_BACKEND_URL'],
      [{ DISPLAY: screen.display, TOLVANE_BACKEND_URL: 'https://api.example.fr' }, 'TOLVANE_BACKEND_ANON_KEY'],
    ];
    try {
      for (const [env, reason] of cases) {
        const result = await run(TOLVANE, [], { env: { PATH: process.env.PATH, ...home.env, ...env } }).then(
          () => ({ failed: false }),
          (e) => ({ failed: true, message: e.message }),
        );
        assert.equal(result.failed, true, reason);
        assert.match(result.message, new RegExp(`Erreur au démarrage de Tolvane : .*${reason}`));
      }
    } finally {
      screen.stop();
      home.remove();
    }
  });
});
