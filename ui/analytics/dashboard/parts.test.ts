import { describe, expect, it } from 'vitest';
import { axisEuro, kEuro, thousandTicks } from './parts';

describe('chart amounts', () => {
  it.each<[number[], number[] | undefined]>([
    [[0, 800, 1200], [0, 1000, 2000]],
    [[0, 999], undefined],
    [[0, 9000], [0, 3000, 6000, 9000]],
    [[-600, 1200], [-1000, 0, 1000, 2000]],
  ])('ticks of %j: %j', (values, ticks) => expect(thousandTicks(values)).toEqual(ticks));

  it.each<[number, string, string]>([
    [0, '0k€', '0€'],
    [950, '1k€', '950€'],
    [1000, '1k€', '1k€'],
    [12_500, '13k€', '13k€'],
    [1_250_000, '1\u202f250k€', '1\u202f250k€'],
  ])('%s reads %s, and %s on the monthly axis', (n, k, axis) => expect([kEuro(n), axisEuro(n)]).toEqual([k, axis]));
});
