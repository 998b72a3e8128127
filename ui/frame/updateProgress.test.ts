import { describe, expect, test } from 'vitest';
import type { UpdateProgressEvent } from './shell';
import { NO_PROGRESS, nextProgress } from './updateProgress';

const percents = (events: UpdateProgressEvent[]) => {
  let p = NO_PROGRESS;
  return events.map((e) => (p = nextProgress(p, e)).percent);
};

describe('nextProgress', () => {
  test('received over the announced size, rounded, then 100 when finished', () => {
    expect(
      percents([
        { event: 'Started', data: { contentLength: 3000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Finished' },
      ]),
    ).toEqual([0, 33, 67, 100, 100]);
  });
  test('an unknown size shows 50 until the end, then 100', () => {
    expect(
      percents([
        { event: 'Started', data: {} },
        { event: 'Progress', data: { chunkLength: 10 } },
        { event: 'Progress', data: { chunkLength: 10_000 } },
        { event: 'Finished' },
      ]),
    ).toEqual([0, 50, 50, 100]);
  });
  test('more bytes than announced never shows past 100', () => {
    expect(percents([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 15 } }])).toEqual([
      0, 100,
    ]);
  });
});
