// @vitest-environment happy-dom
import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { forgetLastingMemos, useLastingMemo } from './lastingMemo';

afterEach(() => {
  cleanup();
  forgetLastingMemos();
});

describe('useLastingMemo', () => {
  it('derives once per change of its dependencies, across unmounts, and apart for each name', () => {
    const data = [1, 2, 3];
    const compute = vi.fn(() => data.map((n) => ({ n })));
    const first = renderHook(({ d }) => useLastingMemo('rows', () => compute(d), [d]), { initialProps: { d: data } });
    const rows = first.result.current;
    first.rerender({ d: data });
    first.unmount();
    const again = renderHook(({ d }) => useLastingMemo('rows', () => compute(d), [d]), { initialProps: { d: data } });
    expect(again.result.current).toBe(rows);
    expect(compute).toHaveBeenCalledTimes(1);
    again.rerender({ d: [...data] });
    expect(again.result.current).not.toBe(rows);
    expect(compute).toHaveBeenCalledTimes(2);
    renderHook(() => useLastingMemo('other', () => compute(data), [data]));
    expect(compute).toHaveBeenCalledTimes(3);
  });
});
