// The VU meters: level events set needle targets, the needles move only on
// animation frames (driven here one by one), and their colour follows the
// angle.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, openPage, rotationOf, approx } from "../support/harness.js";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

// Sends level events (and delivers them), then runs `frames` animation frames.
const levels = (page, { input, output, frames = 0 }) =>
  page.evaluate(({ input, output, frames }) => {
    if (input !== undefined)
      window.__native.level("inputLevel", input);
    if (output !== undefined)
      window.__native.level("outputLevel", output);
    window.__native.flush();
    window.__native.frame(frames);
  }, { input, output, frames });

const frames = (page, count) => page.evaluate((n) => window.__native.frame(n), count);

const needle = (page, id) =>
  page.evaluate((needleId) => {
    const style = document.getElementById(needleId).style;
    return { transform: style.transform, background: style.backgroundImage };
  }, id);

const angleOf = async (page, id) => {
  const { transform } = await needle(page, id);
  assert.match(transform, /^translateX\(-50%\) rotate\(/, "shifted by half its width, then rotated");
  return rotationOf(transform);
};

const SETTLE = 200;

test("a level maps linearly in dB onto the needle's angle, clamped to -20..+3 dB", async () => {
  const page = await openPage(env, {});
  const cases = [
    [-100, -45],
    [-20, -45],
    [-10, -5.87],
    [-3, 21.52],
    [0, 33.26],
    [3, 45],
    [6, 45],
    [-8.5, 0],
    [-200, -45],
  ];
  for (const [db, angle] of cases) {
    // Input and output get the same level, so both mappings are checked.
    await levels(page, { input: db, output: db, frames: SETTLE });
    approx(await angleOf(page, "inputNeedle"), angle, 0.006, `input at ${db} dB`);
    approx(await angleOf(page, "outputNeedle"), angle, 0.006, `output at ${db} dB`);
  }
  await page.context().close();
});

test("needles rise by 0.4 and fall by 0.15 of the remaining distance per frame", async () => {
  const page = await openPage(env, {});

  await levels(page, { input: 3 });
  assert.equal(await angleOf(page, "inputNeedle"), -45, "an event alone does not move the needle");

  for (const expected of [-9, 12.6, 25.56, 33.336]) {
    await frames(page, 1);
    approx(await angleOf(page, "inputNeedle"), expected, 1e-3, "rising");
  }

  await frames(page, SETTLE);
  approx(await angleOf(page, "inputNeedle"), 45, 1e-9, "at full scale");

  await levels(page, { input: -100 });
  for (const expected of [31.5, 20.025, 10.271]) {
    await frames(page, 1);
    approx(await angleOf(page, "inputNeedle"), expected, 1e-3, "falling");
  }
  await page.context().close();
});

test("each level event drives its own needle", async () => {
  const page = await openPage(env, {});

  await levels(page, { input: 3, frames: 1 });
  approx(await angleOf(page, "inputNeedle"), -9, 1e-3, "input");
  assert.equal(await angleOf(page, "outputNeedle"), -45, "output untouched");

  await levels(page, { output: 3, frames: 1 });
  approx(await angleOf(page, "outputNeedle"), -9, 1e-3, "output");
  approx(await angleOf(page, "inputNeedle"), 12.6, 1e-3, "input carries on");
  await page.context().close();
});

test("the needle colour runs from green at rest to red at full scale", async () => {
  const page = await openPage(env, {});
  const cases = [
    { db: -100, angle: -45, top: [34, 139, 34], foot: [27, 111, 27] },
    { db: -8.5, angle: 0, top: [145, 95, 42], foot: [116, 76, 33] }, // halves round up
    { db: 3, angle: 45, top: [255, 50, 50], foot: [204, 40, 40] },
  ];
  for (const { db, angle, top, foot } of cases) {
    await levels(page, { input: db, output: db, frames: SETTLE });
    for (const id of ["inputNeedle", "outputNeedle"]) {
      const { background } = await needle(page, id);
      approx(await angleOf(page, id), angle, 1e-6, `${id} angle`);
      const colours = [...background.matchAll(/rgb\((\d+), (\d+), (\d+)\) (\d+)%/g)]
        .map((m) => [[Number(m[1]), Number(m[2]), Number(m[3])], Number(m[4])]);
      assert.deepEqual(colours, [[top, 0], [foot, 100]], `${id} at ${angle}°: ${background}`);
      assert.match(background, /^linear-gradient\(/);
    }
  }
  await page.context().close();
});

test("a level payload that is not a number is ignored and the needle keeps working", async () => {
  const page = await openPage(env, {});
  await levels(page, { input: -3, frames: SETTLE });

  // null would read as 0 dB, a string or an object as NaN, which would
  // leave the needle stuck for good.
  for (const payload of ["loud", null, { db: -3 }, [-3]]) {
    await levels(page, { input: payload, frames: SETTLE });
    approx(await angleOf(page, "inputNeedle"), 21.52, 0.006, `after ${JSON.stringify(payload)}`);
  }

  await levels(page, { input: 0, frames: SETTLE });
  approx(await angleOf(page, "inputNeedle"), 33.26, 0.006, "a valid level afterwards");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
