// Starts tolvane on an Xvfb display of its own, with a home of its own, and
// reads what the window shows: probe results, geometry, a picture.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const TOLVANE = process.env.TOLVANE_BIN ?? path.resolve(here, '../../build/shell/tolvane');
export const PROBE = path.join(here, 'probe.js');

export function run(cmd, args, options = {}) {
  return new Promise((resolve, reject) =>
    execFile(cmd, args, { maxBuffer: 64 << 20, encoding: options.encoding ?? 'utf8', env: options.env ?? process.env }, (err, stdout, stderr) =>
      err ? reject(new Error(`${cmd}: ${stderr || err.message}`)) : resolve(stdout),
    ),
  );
}

/** An Xvfb server on a free display; resolves with its name (":N"). */
export async function startDisplay(width, height) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => xvfb.kill('SIGTERM') };
}

/**
 * A home where the user's default applications for web links and PDF files
 * are a small program that writes down what it was asked to open.
 */
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-shell-'));
  const data = path.join(home, 'data');
  const config = path.join(home, 'config');
  const opened = path.join(home, 'opened.txt');
  fs.mkdirSync(path.join(data, 'applications'), { recursive: true });
  fs.mkdirSync(config, { recursive: true });
  const recorder = path.join(home, 'record-open');
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fs.writeFileSync(
    path.join(data, 'applications', 'tolvane-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Opener\nExec=${recorder} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;application/pdf;\n',
  );
  const list =
    '[Default Applications]\nx-scheme-handler/http=tolvane-test-opener.desktop\n' +
    'x-scheme-handler/https=tolvane-test-opener.desktop\nx-scheme-handler/mailto=tolvane-test-opener.desktop\n' +
    'application/pdf=tolvane-test-opener.desktop\n';
  fs.writeFileSync(path.join(config, 'mimeapps.list'), list);
  fs.writeFileSync(path.join(data, 'applications', 'mimeapps.list'), list);
  const env = {
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: home,
    NO_AT_BRIDGE: '1',
  };
  return {
    home,
    env,
    appFolder: path.join(data, 'fr.quenzor.brelane'),
    opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

/** tolvane on `display`; `probes` collects the probe's results in order. */
export function startWindow(display, home, extraEnv = {}) {
  const child = spawn(TOLVANE, [], {
    env: { PATH: process.env.PATH, DISPLAY: display, ...home.env, TOLVANE_TEST_PROBE: PROBE, ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const probes = [];
  const waiters = [];
  let stderr = '';
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      if (line.startsWith('tolvane-probe ')) {
        probes.push(JSON.parse(line.slice('tolvane-probe '.length)));
        waiters.splice(0).forEach((w) => w());
      }
    }
  });
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    async probe(index, ms = 60000) {
      const until = Date.now() + ms;
      while (probes.length <= index) {
        if (Date.now() > until) throw new Error(`no probe result ${index}; stderr: ${stderr}`);
        await new Promise((r) => {
          waiters.push(r);
          setTimeout(r, 200);
        });
      }
      return probes[index];
    },
  };
}

/** Geometry and minimum size of the top-level window titled `title` whose class is `windowClass`. */
export async function windowInfo(display, title, windowClass = 'BRELANE') {
  const env = { ...process.env, DISPLAY: display };
  const tree = await run('xwininfo', ['-root', '-tree'], { env });
  const line = tree
    .split('\n')
    .find((l) => l.includes(`"${title}": ("tolvane" "${windowClass}")`) && !/ 1x1\+/.test(l));
  if (!line) return null;
  const [, id, width, height, x, y] = line.match(/(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
  const hints = await run('xprop', ['-id', id, 'WM_NORMAL_HINTS', 'WM_NAME'], { env });
  const min = hints.match(/minimum size: (\d+) by (\d+)/);
  return { id, width: +width, height: +height, x: +x, y: +y, minWidth: min ? +min[1] : null, minHeight: min ? +min[2] : null };
}

/** How many colours one window shows, captured by itself. */
export async function windowColours(display, id) {
  const ppm = await run('sh', ['-c', `xwd -id ${id} -silent | xwdtopnm 2>/dev/null`], {
    encoding: 'buffer',
    env: { ...process.env, DISPLAY: display },
  });
  return coloursIn(ppm, { x: 0, y: 0, width: 4096, height: +ppm.toString('latin1', 0, 40).split(/\s+/)[2] });
}

/** A PNG of the whole screen, and how many colours the window's area shows. */
export async function screenshot(display, file, area) {
  const env = { ...process.env, DISPLAY: display };
  const xwd = path.join(path.dirname(file), 'screen.xwd');
  await run('xwd', ['-root', '-silent', '-out', xwd], { env });
  const ppm = await run('xwdtopnm', [xwd], { encoding: 'buffer' });
  fs.writeFileSync(file, await pngOf(ppm));
  return coloursIn(ppm, area);
}

function pngOf(ppm) {
  return new Promise((resolve, reject) => {
    const p = spawn('pnmtopng', [], { stdio: ['pipe', 'pipe', 'ignore'] });
    const parts = [];
    p.stdout.on('data', (d) => parts.push(d));
    p.on('exit', (code) => (code === 0 ? resolve(Buffer.concat(parts)) : reject(new Error('pnmtopng failed'))));
    p.stdin.end(ppm);
  });
}

function coloursIn(ppm, { x, y, width, height }) {
  // P6 header: magic, width, height, maxval, each followed by white space.
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let start = at;
    while (!/\s/.test(String.fromCharCode(ppm[at]))) at++;
    fields.push(ppm.toString('latin1', start, at));
  }
  at++;
  const screenWidth = +fields[1];
  const colours = new Set();
  for (let row = Math.max(0, y); row < y + height; row += 2)
    for (let col = Math.max(0, x); col < Math.min(screenWidth, x + width); col += 2) {
      const i = at + (row * screenWidth + col) * 3;
      colours.add((ppm[i] << 16) | (ppm[i + 1] << 8) | ppm[i + 2]);
    }
  return colours.size;
}
