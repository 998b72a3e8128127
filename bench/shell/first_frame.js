// Probe (TOLVANE_TEST_PROBE): when the interface has put its first screen
// in the page and two frames have passed, the wall-clock time of that frame.
const until = Date.now() + 30000;
while ((document.getElementById('root')?.children.length ?? 0) === 0 && Date.now() < until)
  await new Promise((r) => requestAnimationFrame(r));
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return { drawnAt: performance.timeOrigin + performance.now(), pageAt: performance.timeOrigin };
