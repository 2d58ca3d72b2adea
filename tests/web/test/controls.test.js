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

// 200 px of travel cover the whole range (0.005 per pixel; the relay's range
// is 0..100). Every pointer move sends a value, clamped at the ends; the knob
// turns only on the relay's report; a release anywhere ends the drag; a drag
// is never a gesture.
test("dragging the knob sends a value per move, clamped to the range, and the knob turns only on the report", async () => {
  const drags = [
    {
      name: "up, on past the end of the range",
      start: 0.25,
      moves: [
        { by: [0, -100], steps: 10, sent: [0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75] },
        // The pointer leaves the knob; the value stops at 1 but each move still sends it.
        { by: [0, -100], steps: 10, sent: [0.8, 0.85, 0.9, 0.95, 1, 1, 1, 1, 1, 1] },
      ],
      end: 1,
    },
    {
      name: "down and sideways, released away from the knob",
      start: 0.75,
      moves: [{ by: [150, 50], steps: 5, sent: [0.7, 0.65, 0.6, 0.55, 0.5] }],
      end: 0.5,
    },
  ];

  for (const { name, start, moves, end } of drags) {
    const page = await openPage(env, { hold: true, values: { INTENSITY: start * 100 } });
    await flush(page);
    await clearSent(page);

    const pointer = { ...KNOB_CENTRE };
    await page.mouse.move(pointer.x, pointer.y);
    await page.mouse.down();

    for (const { by: [dx, dy], steps, sent } of moves) {
      await clearSent(page);
      pointer.x += dx;
      pointer.y += dy;
      await page.mouse.move(pointer.x, pointer.y, { steps });

      const values = (await valuesSentTo(page, "INTENSITY")).map((v) => v / 100);
      assert.equal(values.length, sent.length, `${name}: one value per move`);
      values.forEach((value, i) => approx(value, sent[i], 1e-6, `${name}: move ${i + 1}`));

      // Not redrawn by the drag itself.
      const controls = await readControls(page);
      approx(rotationOf(controls.knob), -135 + 270 * start, 1e-9, `${name}: knob before the report`);
      approx(controls.snakeOpacity, 0.2 + 0.8 * start, 1e-9, `${name}: opacity before the report`);
    }

    await page.mouse.up();
    await flush(page);
    const controls = await readControls(page);
    approx(rotationOf(controls.knob), -135 + 270 * end, 1e-6, `${name}: knob after the report`);
    approx(controls.snakeOpacity, 0.2 + 0.8 * end, 1e-6, `${name}: opacity after the report`);
    approx(await page.evaluate(() => window.__native.plain("INTENSITY")), end * 100, 1e-4, `${name}: parameter`);

    // After the release, movement sends nothing.
    await clearSent(page);
    await page.mouse.move(KNOB_CENTRE.x, KNOB_CENTRE.y - 100, { steps: 5 });
    assert.deepEqual(await valuesSentTo(page, "INTENSITY"), [], `${name}: after the release`);

    // Never a gesture: no drag start or end reaches the relay.
    const eventTypes = new Set((await sentTo(page, "INTENSITY")).map((p) => p.eventType));
    assert.ok(!eventTypes.has("sliderDragStarted") && !eventTypes.has("sliderDragEnded"), name);
    await page.context().close();
  }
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
