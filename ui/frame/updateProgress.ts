// The banner's download percentage, from the updater's progress events.
import type { UpdateProgressEvent } from './shell';

export interface DownloadProgress {
  total: number;
  received: number;
  percent: number;
}

export const NO_PROGRESS: DownloadProgress = { total: 0, received: 0, percent: 0 };

/** Received over total, rounded; 50 while the total is unknown; 100 once finished. */
export function nextProgress(progress: DownloadProgress, e: UpdateProgressEvent): DownloadProgress {
  switch (e.event) {
    case 'Started':
      return { ...progress, total: e.data.contentLength ?? 0 };
    case 'Progress': {
      const received = progress.received + e.data.chunkLength;
      const percent = progress.total > 0 ? Math.min(100, Math.round((received / progress.total) * 100)) : 50;
      return { ...progress, received, percent };
    }
    case 'Finished':
      return { ...progress, percent: 100 };
  }
}
