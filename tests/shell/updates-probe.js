// Body of an async function run in the window after each load: the update
// methods of window.__tolvaneShell reach the shell's updater and come back.
const shell = window.__tolvaneShell;
const attempt = async (call) => {
  try {
    return { ok: true, value: await call() };
  } catch (e) {
    return { ok: false, message: e instanceof Error ? e.message : String(e) };
  }
};
// Before any check there is nothing to install.
const early = await attempt(() => shell.invoke('updater.download_and_install'));
const check = await attempt(() => shell.checkForUpdates(true));
return { methods: [typeof shell.checkForUpdates, typeof shell.restart], early, check };
