// Writes the offline cache script into the build as /sw.js, tagged with a
// digest of the build's own files: a new build is a new worker, whose
// activation drops the caches of the older ones.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const TEMPLATE = fileURLToPath(new URL('./serviceWorker.js', import.meta.url));

/** The tag of a build: the digest of its file names (hashed by content) and of the page that loads them. */
export function buildTag(files: Record<string, { fileName: string; type: string; source?: unknown; code?: unknown }>, template: string): string {
  const digest = createHash('sha256').update(template);
  for (const name of Object.keys(files).sort()) {
    const f = files[name];
    if (!f) continue;
    digest.update(f.fileName);
    if (f.fileName.endsWith('.html') && (typeof f.source === 'string' || f.source instanceof Uint8Array)) digest.update(f.source);
  }
  return digest.digest('hex').slice(0, 12);
}

export function offlineCachePlugin(): Plugin {
  return {
    name: 'brelane-offline-cache',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const template = readFileSync(TEMPLATE, 'utf8');
      const tag = buildTag(bundle as never, template);
      this.emitFile({ type: 'asset', fileName: 'sw.js', source: template.replaceAll('__BUILD_ID__', tag) });
    },
  };
}
