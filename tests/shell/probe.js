// Body of an async function that tolvane runs in its page after each load
// (TOLVANE_TEST_PROBE). The first load tries the page's services and then
// reloads a deep route; the second tells what that reload showed.
if (location.href.startsWith('about:blank')) {
  // A page that is not the interface, holding the right key, still gets nothing.
  const key = decodeURIComponent(location.hash.slice(1));
  try {
    return { step: 'foreign', keyKnown: Boolean(key), answer: await window.webkit.messageHandlers.tolvane.postMessage({ key, cmd: 'app.version', args: {} }) };
  } catch (e) {
    return { step: 'foreign', keyKnown: Boolean(key), refused: e instanceof Error ? e.message : String(e) };
  }
}
const step = sessionStorage.getItem('probe-step') ?? 'first';
const settle = async (check, ms = 15000) => {
  const until = Date.now() + ms;
  while (!check() && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  return check();
};
const attempt = async (call) => {
  try {
    return { ok: true, value: await call() };
  } catch (e) {
    return { ok: false, message: e instanceof Error ? e.message : String(e) };
  }
};
const drawn = await settle(() => (document.getElementById('root')?.children.length ?? 0) > 0);

if (step === 'reloaded') {
  // Signed in before the reload: the invoices page itself, once its data is in.
  await settle(() => /Total\s:/.test(document.body.innerText));
  // Two frames: the page has been painted, not only built.
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  // The key sits in every page served this run; carry it to a foreign page.
  const served = await (await fetch('/')).text();
  const key = (served.match(/const key = '([^']*)'/)?.[1] ?? '').replaceAll('\\x3c', '<');
  setTimeout(() => (location.href = `about:blank#${encodeURIComponent(key)}`), 3000);
  return { step, path: location.pathname, drawn, text: document.body.innerText.slice(0, 2000) };
}

const shell = window.__tolvaneShell;
const out = { step, drawn, url: location.href, size: [innerWidth, innerHeight], hasShell: typeof shell === 'object' };

// An inline script without the page's nonce must not run.
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective || e.violatedDirective));
window.__inlineRan = false;
const inline = document.createElement('script');
inline.textContent = 'window.__inlineRan = true;';
document.head.appendChild(inline);
await settle(() => violations.length > 0, 2000);
out.inline = { ran: window.__inlineRan, violations };

// The policy sent with a page of the scheme.
const page = await fetch('/factures');
out.served = { status: page.status, type: page.headers.get('content-type'), policy: page.headers.get('content-security-policy') };

// The bridge without its key, with a wrong one, and commands not granted.
const handler = window.webkit.messageHandlers.tolvane;
out.forged = await attempt(() => handler.postMessage({ cmd: 'app.version', args: {} }));
out.wrongKey = await attempt(() => handler.postMessage({ key: 'x'.repeat(20), cmd: 'app.version', args: {} }));
out.version = await attempt(() => shell.invoke('app.version'));
out.refused = await attempt(() => shell.invoke('store.execute', { sql: 'DROP TABLE compteurs' }));
out.unknown = await attempt(() => shell.invoke('app.restart'));
out.title = await attempt(() => shell.invoke('window.title'));
out.innerSize = await attempt(() => shell.window.innerSize());

// Link rule: a "_blank" web link goes to the user's browser, the page stays.
const link = document.createElement('a');
link.href = 'https://example.com/aide?x=1';
link.target = '_blank';
link.textContent = 'aide';
document.body.appendChild(link);
const before = location.href;
link.click();
link.remove();
out.linkStayed = location.href === before;
out.openFile = await attempt(() => shell.open('/etc/passwd'));
out.openFileUri = await attempt(() => shell.open('file:///etc/passwd'));

// Save dialog (answered by TOLVANE_TEST_SAVE_ANSWER), then writes.
const bytes = new Uint8Array(300);
for (let i = 0; i < bytes.length; i++) bytes[i] = i % 256;
const saved = await attempt(() => shell.saveFile({ defaultPath: 'Devis_D260001.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }));
out.saved = saved;
if (saved.ok && saved.value) {
  out.write = await attempt(() => shell.writeFile(saved.value, new Blob([bytes])));
  out.writeElsewhere = await attempt(() => shell.writeFile(saved.value.replace(/[^/]+$/, 'autre.pdf'), bytes));
  out.writeDotDot = await attempt(() => shell.writeFile(saved.value.replace(/\/([^/]+)$/, '/../out/$1'), bytes));
  out.openSaved = await attempt(() => shell.open(saved.value));
}

// A write to the backend just before the window closes.
const url = document.querySelector('meta[name="tolvane-backend-url"]')?.content;
const key = document.querySelector('meta[name="tolvane-anon-key"]')?.content;
out.backend = url;
const signup = await fetch(`${url}/auth/v1/signup`, {
  method: 'POST',
  headers: { apikey: key, 'content-type': 'application/json' },
  body: JSON.stringify({ email: 'fenetre@example.com', password: 'Motdepasse-solide-42' }),
});
out.signup = { status: signup.status };

// Signing in through the interface's own form, to its embedded backend.
const fill = (input, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
await settle(() => document.querySelector('input[type=email]'));
fill(document.querySelector('input[type=email]'), 'fenetre@example.com');
fill(document.querySelector('input[type=password]'), 'Motdepasse-solide-42');
[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Se connecter')?.click();
out.signedIn = await settle(() => !document.body.innerText.includes('Se connecter'));

sessionStorage.setItem('probe-step', 'reloaded');
setTimeout(() => {
  history.pushState({}, '', '/factures');
  location.reload();
}, 50);
return out;
