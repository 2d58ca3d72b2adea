// The controls: model and quality button groups, the autogain toggle, the
// intensity knob, host-side changes, and the suppressed context menu.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  startBrowser, openPage, readControls, valuesSentTo, sentTo, clearSent, rotationOf, approx,
} from "../support/harness.js";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const KNOB_CENTRE = { x: 175 + 45, y: 180 + 45 };
const flush = (page) => page.evaluate(() => window.__native.flush());
const hold = (page, on) => page.evaluate((value) => {
  window.__native.hold = value;
}, on);

test("model buttons send index / 3, highlight at once, and switch the illustration on the report", async () => {
  const page = await openPage(env, {});
  await hold(page, true);

  const cases = [
    { button: "TRANSFORMER", normalised: 2 / 3, image: "img/snake_NA_0145.png" },
    { button: "DIODE", normalised: 1, image: "img/snake_snakesaustralia00vusk_0145.png" },
    { button: "TUBE", normalised: 1 / 3, image: "img/snake_mobot31753000317195_0070.png" },
    { button: "MAGNETIC", normalised: 0, image: "img/snake_mobot31753000317195_0068.png" },
  ];

  let previousImage = "img/snake_mobot31753000317195_0068.png";
  for (const { button, normalised, image } of cases) {
    await clearSent(page);
    await page.click(`.model-button >> text="${button}"`);

    // The MODEL relay works in the parameter's range 0..3.
    const sent = await valuesSentTo(page, "MODEL");
    assert.equal(sent.length, 1, button);
    approx(sent[0] / 3, normalised, 1e-9, `${button} sent`);

    let controls = await readControls(page);
    assert.deepEqual(controls.models, [button], `${button} highlighted at once`);
    assert.equal(controls.snakeSrc, previousImage, `${button}: illustration waits for the report`);

    await flush(page);
    controls = await readControls(page);
    assert.deepEqual(controls.models, [button]);
    assert.equal(controls.snakeSrc, image, `${button}: illustration after the report`);
    previousImage = image;
  }
  await page.context().close();
});

test("quality buttons send index / 2 and follow the reported value", async () => {
  const page = await openPage(env, {});

  for (const { button, normalised } of [
    { button: "HIGH", normalised: 1 },
    { button: "LOW", normalised: 0 },
    { button: "MID", normalised: 0.5 },
  ]) {
    await clearSent(page);
    await page.click(`.quality-button >> text="${button}"`);
    const sent = await valuesSentTo(page, "QUALITY");
    assert.equal(sent.length, 1, button);
    approx(sent[0] / 2, normalised, 1e-9, `${button} sent`);
    assert.deepEqual((await readControls(page)).qualities, [button]);
  }

  // Reports from the relay, normalised.
  for (const { normalised, shown } of [
    { normalised: 0.5, shown: "MID" },
    { normalised: 0, shown: "LOW" },
    { normalised: 1, shown: "HIGH" },
  ]) {
    await page.evaluate((n) => {
      window.__native.hostSet("QUALITY", n);
      window.__native.flush();
    }, normalised);
    assert.deepEqual((await readControls(page)).qualities, [shown], `report ${normalised}`);
  }
  await page.context().close();
});

test("a host-side MODEL change highlights its button and shows its illustration without sending anything", async () => {
  const page = await openPage(env, {});
  await clearSent(page);

  await page.evaluate(() => {
    window.__native.hostSet("MODEL", 1); // DIODE
    window.__native.flush();
  });

  const controls = await readControls(page);
  assert.deepEqual(controls.models, ["DIODE"]);
  assert.equal(controls.snakeSrc, "img/snake_snakesaustralia00vusk_0145.png");
  assert.deepEqual(await page.evaluate(() => window.__native.sent), []);
  await page.context().close();
});

test("a reported MODEL value outside the choices highlights no button and keeps the illustration", async () => {
  const page = await openPage(env, { values: { MODEL: 2 } });

  await page.evaluate(() => {
    window.__native.report("MODEL", { eventType: "valueChanged", value: 5 });
    window.__native.flush();
  });

  const controls = await readControls(page);
  assert.deepEqual(controls.models, []);
  assert.equal(controls.snakeSrc, "img/snake_NA_0145.png");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the autogain toggle sends the opposite value and follows reports", async () => {
  const page = await openPage(env, { hold: true });
  await flush(page);

  await page.click("#autogainToggle");
  assert.equal((await readControls(page)).autogain, true, "active at once after the first click");
  await page.click("#autogainToggle");
  assert.equal((await readControls(page)).autogain, false);
  assert.deepEqual(await valuesSentTo(page, "AUTOGAIN"), [true, false]);

  await flush(page);
  assert.equal((await readControls(page)).autogain, false, "after the reports");

  for (const on of [true, false]) {
    await page.evaluate((value) => {
      window.__native.hostSet("AUTOGAIN", value ? 1 : 0);
      window.__native.flush();
    }, on);
    assert.equal((await readControls(page)).autogain, on, `host sets ${on}`);
  }
  await page.context().close();
});

test("dragging the knob up sends rising values, clamped at 1, and the knob turns only on the report", async () => {
  const page = await openPage(env, { hold: true, values: { INTENSITY: 25 } });
  await flush(page);
  await clearSent(page);

  await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y);
  await page.mouse.down();
  await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y - 100, { steps: 10 });

  // 10 px per step, 0.005 per pixel; the relay range is 0..100.
  const rising = (await valuesSentTo(page, "INTENSITY")).map((v) => v / 100);
  assert.equal(rising.length, 10);
  rising.forEach((value, i) => approx(value, 0.25 + 0.05 * (i + 1), 1e-6, `step ${i + 1}`));

  // Not redrawn by the drag itself.
  let controls = await readControls(page);
  approx(rotationOf(controls.knob), -135 + 270 * 0.25, 1e-9, "knob before the report");
  approx(controls.snakeOpacity, 0.2 + 0.8 * 0.25, 1e-9, "opacity before the report");

  // Further up, past the end of the range (the pointer leaves the knob).
  await clearSent(page);
  await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y - 200, { steps: 10 });
  const pastEnd = (await valuesSentTo(page, "INTENSITY")).map((v) => v / 100);
  assert.equal(pastEnd.length, 10);
  pastEnd.forEach((value, i) => approx(value, Math.min(1, 0.75 + 0.05 * (i + 1)), 1e-6, `step ${i + 11}`));
  assert.deepEqual(pastEnd.slice(5), [1, 1, 1, 1, 1], "keeps sending 1");

  await flush(page);
  controls = await readControls(page);
  approx(rotationOf(controls.knob), 135, 1e-6, "knob after the report");
  approx(controls.snakeOpacity, 1, 1e-6, "opacity after the report");
  assert.equal(await page.evaluate(() => window.__native.plain("INTENSITY")), 100);

  await page.mouse.up();
  await page.context().close();
});

test("dragging the knob down lowers the value; releasing anywhere ends the drag", async () => {
  const page = await openPage(env, { hold: true, values: { INTENSITY: 75 } });
  await flush(page);
  await clearSent(page);

  await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y);
  await page.mouse.down();
  await page.mouse.move(KNOB_CENTRE.x + 150, KNOB_CENTRE.y + 50, { steps: 5 });
  await page.mouse.up(); // released away from the knob

  const falling = (await valuesSentTo(page, "INTENSITY")).map((v) => v / 100);
  assert.equal(falling.length, 5);
  falling.forEach((value, i) => approx(value, 0.75 - 0.05 * (i + 1), 1e-6, `step ${i + 1}`));
  approx(rotationOf((await readControls(page)).knob), 67.5, 1e-9, "knob before the report");

  await flush(page);
  const controls = await readControls(page);
  approx(rotationOf(controls.knob), 0, 1e-6, "knob after the report");
  approx(controls.snakeOpacity, 0.6, 1e-6, "opacity after the report");

  // After the release, movement sends nothing.
  await clearSent(page);
  await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y - 100, { steps: 5 });
  assert.deepEqual(await valuesSentTo(page, "INTENSITY"), []);

  // Never a gesture: no drag start or end reaches the relay.
  const eventTypes = new Set((await sentTo(page, "INTENSITY")).map((p) => p.eventType));
  assert.ok(!eventTypes.has("sliderDragStarted") && !eventTypes.has("sliderDragEnded"));
  await page.context().close();
});

test("pressing outside the knob and moving sends no intensity", async () => {
  const page = await openPage(env, {});
  await clearSent(page);

  await page.mouse.move(380, 320); // on the paper, beside the knob
  await page.mouse.down();
  await page.mouse.move(380, 200, { steps: 5 });
  await page.mouse.up();

  assert.deepEqual(await page.evaluate(() => window.__native.sent), []);
  await page.context().close();
});

test("a right-click anywhere on the panel opens no menu", async () => {
  const page = await openPage(env, {});
  await page.evaluate(() => {
    window.contextMenus = [];
    window.addEventListener("contextmenu", (event) => window.contextMenus.push(event.defaultPrevented));
  });

  const points = {
    paper: [380, 320],
    title: [300, 38],
    "model button": [125, 85],
    knob: [KNOB_CENTRE.x, KNOB_CENTRE.y],
    meter: [100, 238],
    illustration: [375, 250],
    "autogain toggle": [500, 409],
  };
  for (const [where, [x, y]] of Object.entries(points)) {
    await page.evaluate(() => {
      window.contextMenus.length = 0;
    });
    await page.mouse.click(x, y, { button: "right" });
    assert.deepEqual(await page.evaluate(() => window.contextMenus), [true], where);
  }
  await page.context().close();
});
