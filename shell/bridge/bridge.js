// Runs before the interface's own scripts: the native services on
// window.__tolvaneShell and the link rule. The key stays in this closure.
(() => {
  const key = '@BRIDGE_KEY@';
  const handler = window.webkit.messageHandlers.tolvane;
  const post = handler.postMessage.bind(handler);

  async function invoke(cmd, args) {
    try {
      return await post({ key, cmd, args: args ?? {} });
    } catch (e) {
      throw new Error(typeof e === 'string' ? e : (e && e.message) || String(e));
    }
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  async function bytesOf(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
    throw new Error('Contenu de fichier invalide');
  }

  const shell = Object.freeze({
    invoke,
    window: Object.freeze({
      innerSize: () => invoke('window.inner_size'),
      setSize: (width, height) => invoke('window.set_size', { width, height }),
      centre: () => invoke('window.center'),
    }),
    saveFile: (options) => invoke('dialog.save', options ?? {}),
    writeFile: async (path, data) => {
      await invoke('fs.write_file', { path, data: base64(await bytesOf(data)) });
    },
    open: (target) => invoke('opener.open', { target }),
    message: (message, title) => invoke('dialog.message', { message, title }),
    confirm: (message, title) => invoke('dialog.confirm', { message, title }),
    checkForUpdates: async (force) => {
      const found = await invoke('updater.check', { force });
      if (!found || found.status !== 'available') return { status: 'up_to_date' };
      return {
        status: 'available',
        version: found.version,
        body: found.body,
        // The shell installs the offer it found itself; progress comes back as window events.
        downloadAndInstall: (onEvent) => {
          const forward = (event) => {
            try {
              onEvent(event.detail);
            } catch (e) {
              console.error(e);
            }
          };
          window.addEventListener('tolvane-update-progress', forward);
          return invoke('updater.download_and_install').finally(() =>
            window.removeEventListener('tolvane-update-progress', forward),
          );
        },
      };
    },
    restart: () => invoke('app.restart'),
  });
  Object.defineProperty(window, '__tolvaneShell', { value: shell, enumerable: false, configurable: false, writable: false });

  // A "_blank" link to the web, a mailbox or a telephone goes to the user's
  // own application; any other link navigates here as usual.
  document.addEventListener(
    'click',
    (event) => {
      const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
      if (!link || link.target !== '_blank') return;
      const address = link.href;
      if (!/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
      event.preventDefault();
      invoke('opener.open', { target: address }).catch((e) => console.error(e.message));
    },
    true,
  );

  document.currentScript?.remove();
})();
