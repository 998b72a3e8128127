/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { offlineCachePlugin } from './frame/offline/vitePlugin.ts';

export default defineConfig({
  plugins: [react(), tailwindcss(), offlineCachePlugin()],
  build: { outDir: 'dist', emptyOutDir: true },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
    setupFiles: ['core/testing/memoryStorage.ts'],
    // Tests of the data layer start their own server; keep the two cores for them.
    fileParallelism: false,
    // Node 20 has a WebSocket only behind this flag; the backend client expects one.
    execArgv: ['--experimental-websocket'],
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
