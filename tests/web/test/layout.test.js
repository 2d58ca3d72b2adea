// Layout at the editor's 600 x 450: element boxes, what the pointer reaches
// through the decorative layers, the buttons' looks, and a screenshot
// compared with tests/web/reference/page.png.
//
// The reference is taken with fixed parameter values, settled needles and
// finished transitions. It depends on the artwork under web/img and on the
// fonts installed: after either changes, regenerate it with
//   UPDATE_REFERENCE=1 npm test
// and look at the new picture before committing it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { startBrowser, openPage } from "../support/harness.js";

const REFERENCE = path.join(path.dirname(fileURLToPath(import.meta.url)), "../reference/page.png");
// A pixel counts as different when a channel of the blurred images differs
// by more than this.
const CHANNEL_TOLERANCE = 24;
// The share of different pixels that still passes (anti-aliasing noise).
const MAX_DIFFERENT_FRACTION = 0.005;

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const box = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, right: r.right, bottom: r.bottom };
  }, selector);

function expectBox(actual, expected, label) {
  for (const [key, value] of Object.entries(expected))
    assert.ok(Math.abs(actual[key] - value) <= 0.5, `${label}: ${key} is ${actual[key]}, expected ${value}`);
}

test("element boxes follow the panel's layout", async () => {
  // INTENSITY 0.5 puts the knob upright; -8.5 dB puts both needles upright.
  const page = await openPage(env, { values: { INTENSITY: 50 } });
  // Boxes are read at the end of the rotations, not during their transitions.
  await page.addStyleTag({ content: "* { transition: none !important; }" });
  await page.evaluate(() => {
    window.__native.level("inputLevel", -8.5);
    window.__native.level("outputLevel", -8.5);
    window.__native.flush();
    window.__native.frame(200);
  });

  const rows = [
    [".container", { x: 0, y: 0, w: 600, h: 450 }],
    [".border", { x: 0, y: 0, w: 600, h: 450 }],
    [".divider.top", { x: 20, y: 47, w: 560, h: 1 }],
    [".divider.middle", { x: 20, y: 115, w: 560, h: 1 }],
    [".divider.bottom", { x: 20, y: 360, w: 560, h: 1 }],
    [".model-buttons", { x: 70, y: 70, w: 460, h: 30 }],
    [".model-button:nth-child(1)", { x: 70, y: 70, w: 110, h: 30 }],
    [".model-button:nth-child(2)", { x: 190, y: 70, w: 110, h: 30 }],
    [".model-button:nth-child(3)", { x: 310, y: 70, w: 110, h: 30 }],
    [".model-button:nth-child(4)", { x: 430, y: 70, w: 100, h: 30 }],
    [".vu-meter.input", { x: 55, y: 193, w: 90, h: 90 }],
    [".vu-meter.output", { x: 455, y: 193, w: 90, h: 90 }],
    [".vu-meter.input .vu-scale", { x: 57, y: 203, w: 86, h: 20 }],
    [".vu-meter.input .vu-scale span:first-child", { x: 65 }],
    [".vu-meter.input .vu-scale span:last-child", { right: 135 }],
    ["#inputNeedle", { x: 99, y: 226, w: 2, h: 40 }],
    ["#outputNeedle", { x: 499, y: 226, w: 2, h: 40 }],
    [".vu-meter.input .vu-label", { bottom: 276 }],
    [".knob-container", { x: 175, y: 180, w: 90, h: 90 }],
    ["#intensityKnob", { x: 175, y: 180, w: 90, h: 90 }],
    [".knob-segments", { x: 187, y: 192, w: 66, h: 66 }],
    [".knob-indicator", { x: 217, y: 186, w: 6, h: 6 }],
    [".knob-label", { x: 175, y: 280, w: 90 }],
    ["#snakeImage", { x: 267, y: 145, w: 216, h: 216 }],
    [".quality-label", { x: 162, y: 375 }],
    [".quality-buttons", { x: 50, y: 395, w: 245, h: 28 }],
    [".quality-button:nth-child(1)", { x: 50, y: 395, w: 75, h: 28 }],
    [".quality-button:nth-child(2)", { x: 135, y: 395, w: 75, h: 28 }],
    [".quality-button:nth-child(3)", { x: 220, y: 395, w: 75, h: 28 }],
    ["#autogainToggle", { x: 450, y: 395, w: 100, h: 28 }],
    [".version-label", { right: 590, bottom: 444 }],
    [".title", { y: 28 }],
  ];
  for (const [selector, expected] of rows)
    expectBox(await box(page, selector), expected, selector);

  // Centred labels.
  const title = await box(page, ".title");
  assert.ok(Math.abs(title.x + title.w / 2 - 300) <= 0.5, "title centred");
  const inLabel = await box(page, ".vu-meter.input .vu-label");
  assert.ok(Math.abs(inLabel.x + inLabel.w / 2 - 100) <= 0.5, "meter label centred");
  assert.ok(title.h < 30, "title on one line");
  await page.context().close();
});

test("the pointer reaches the controls through the decorative layers", async () => {
  const page = await openPage(env, {});
  const cases = [
    { where: "knob centre", at: [220, 225], hits: "#intensityKnob" },
    { where: "knob indicator", at: [220, 189], hits: "#intensityKnob" },
    { where: "knob segments", at: [200, 215], hits: "#intensityKnob" },
    { where: "a model button under the frame's layer", at: [125, 85], hits: ".model-button:nth-child(1)" },
    { where: "autogain toggle", at: [500, 409], hits: "#autogainToggle" },
    { where: "output meter under the illustration", at: [470, 250], hits: ".vu-meter.output .vu-face" },
    { where: "input needle", at: [86, 252], hits: ".vu-meter.input .vu-face" },
    { where: "illustration", at: [375, 250], hits: ".container" },
    { where: "knob label", at: [220, 288], hits: ".container" },
    { where: "rule", at: [300, 115], hits: ".container" },
    { where: "frame", at: [300, 1], hits: ".container" },
    { where: "version label", at: [580, 440], hits: ".container" },
  ];
  for (const { where, at: [x, y], hits } of cases) {
    const hit = await page.evaluate(([px, py, selector]) => document.elementFromPoint(px, py) === document.querySelector(selector), [x, y, hits]);
    assert.ok(hit, `${where} (${x}, ${y}) should reach ${hits}`);
  }
  await page.context().close();
});

test("hovering lightens a button, but a highlighted button keeps its look", async () => {
  const page = await openPage(env, { values: { MODEL: 0 } });
  await page.addStyleTag({ content: "* { transition: none !important; }" });
  const look = (selector) => page.evaluate((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return { background: style.backgroundColor, border: style.borderTopColor, weight: style.fontWeight };
  }, selector);

  const plain = { background: "rgba(139, 168, 112, 0.3)", border: "rgb(60, 92, 26)", weight: "400" };
  const hovered = { ...plain, background: "rgba(139, 168, 112, 0.5)" };
  const active = { background: "rgba(107, 142, 35, 0.6)", border: "rgb(44, 62, 16)", weight: "700" };

  assert.deepEqual(await look(".model-button:nth-child(2)"), plain);
  await page.hover(".model-button:nth-child(2)");
  assert.deepEqual(await look(".model-button:nth-child(2)"), hovered);
  await page.hover(".model-button:nth-child(1)");
  assert.deepEqual(await look(".model-button:nth-child(1)"), active);
  await page.hover(".quality-button:nth-child(1)");
  assert.deepEqual(await look(".quality-button:nth-child(1)"), hovered);
  await page.hover("#autogainToggle");
  assert.deepEqual(await look("#autogainToggle"), hovered);
  await page.context().close();
});

test("the panel's texts", async () => {
  const page = await openPage(env, {});
  const texts = await page.evaluate(() => {
    const text = (selector) => Array.from(document.querySelectorAll(selector), (e) => e.textContent.trim());
    const snake = document.getElementById("snakeImage");
    return {
      lang: document.documentElement.lang,
      charset: document.characterSet,
      title: document.title,
      heading: text(".title"),
      models: text(".model-button"),
      meterLabels: text(".vu-label"),
      scales: Array.from(document.querySelectorAll(".vu-scale"), (scale) => Array.from(scale.children, (span) => span.textContent.trim())),
      knobLabel: text(".knob-label"),
      qualityLabel: text(".quality-label"),
      qualities: text(".quality-button"),
      autogain: text("#autogainToggle"),
      ornament: getComputedStyle(document.getElementById("autogainToggle"), "::after").content,
      version: text(".version-label"),
      alt: snake.alt,
    };
  });
  const scale = ["-20", "-10", "-7", "-5", "-3", "0", "+3"];
  assert.deepEqual(texts, {
    lang: "en",
    charset: "UTF-8",
    title: "Tarnwick Saturation Modeling",
    heading: ["TARNWICK SATURATION"],
    models: ["MAGNETIC", "TUBE", "TRANSFORMER", "DIODE"],
    meterLabels: ["IN", "OUT"],
    scales: [scale, scale],
    knobLabel: ["INTENSITY"],
    qualityLabel: ["QUALITY"],
    qualities: ["LOW", "MID", "HIGH"],
    autogain: ["AUTOGAIN"],
    ornament: '"\u2766"',
    version: ["v1.1.2"],
    alt: "Snake illustration",
  });
  await page.context().close();
});

// A black, square stand-in illustration at full intensity blackens its whole
// box (multiply blending), so whatever still shows inside the box is drawn
// above it.
test("the meter and the rule are drawn above the illustration", async () => {
  const black = new PNG({ width: 8, height: 8 });
  for (let i = 0; i < black.data.length; i += 4)
    black.data.set([0, 0, 0, 255], i);
  const fixture = PNG.sync.write(black);

  const page = await openPage(env, { values: { INTENSITY: 100 } }, (p) =>
    p.route(/\/img\/snake_[^/]*\.png$/, (route) => route.fulfill({ contentType: "image/png", body: fixture })));
  await page.evaluate(() => document.getElementById("snakeImage").decode());
  const shot = PNG.sync.read(await page.screenshot({ animations: "disabled" }));
  const pixel = (x, y) => Array.from(shot.data.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3));
  const near = (actual, expected, label) =>
    assert.ok(actual.every((c, i) => Math.abs(c - expected[i]) <= 3), `${label}: ${actual} vs ${expected}`);

  near(pixel(375, 250), [0, 0, 0], "inside the illustration");
  near(pixel(456, 250), [60, 92, 26], "output meter's border"); // #3C5C1A
  near(pixel(300, 360), [56, 46, 34], "bottom rule over black"); // rgba(139, 115, 85, 0.4)
  await page.context().close();
});

// ---- Screenshot ----------------------------------------------------------

async function takeScreenshot() {
  const page = await openPage(env, { values: { INTENSITY: 70, MODEL: 1, QUALITY: 2, AUTOGAIN: 1 } });
  await page.evaluate(async () => {
    window.__native.level("inputLevel", -6);
    window.__native.level("outputLevel", -2);
    window.__native.flush();
    window.__native.frame(200);
    const paper = new Image();
    paper.src = "img/paper1.jpg";
    await Promise.all([
      paper.decode().catch(() => {}),
      ...Array.from(document.images, (image) => image.decode().catch(() => {})),
      document.fonts.ready,
    ]);
  });
  await page.mouse.move(599, 449);
  const png = await page.screenshot({ animations: "disabled", caret: "hide" });
  await page.context().close();
  return png;
}

// 3 x 3 box blur of the colour channels, so that small anti-aliasing changes
// between browser builds weigh less than moved or recoloured elements.
function blurred(png) {
  const { width, height, data } = png;
  const out = new Float32Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        let count = 0;
        for (let dy = -1; dy <= 1; ++dy) {
          for (let dx = -1; dx <= 1; ++dx) {
            const xx = x + dx;
            const yy = y + dy;
            if (xx >= 0 && xx < width && yy >= 0 && yy < height) {
              sum += data[(yy * width + xx) * 4 + c];
              ++count;
            }
          }
        }
        out[(y * width + x) * 3 + c] = sum / count;
      }
    }
  }
  return out;
}

function compareImages(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height)
    return { fraction: 1, diff: null };
  const a = blurred(actual);
  const e = blurred(expected);
  const diff = new PNG({ width: actual.width, height: actual.height });
  let different = 0;
  for (let p = 0; p < actual.width * actual.height; ++p) {
    const delta = Math.max(
      Math.abs(a[p * 3] - e[p * 3]),
      Math.abs(a[p * 3 + 1] - e[p * 3 + 1]),
      Math.abs(a[p * 3 + 2] - e[p * 3 + 2]),
    );
    const off = delta > CHANNEL_TOLERANCE;
    different += off ? 1 : 0;
    diff.data.set(off ? [255, 0, 0, 255] : [actual.data[p * 4] >> 2, actual.data[p * 4 + 1] >> 2, actual.data[p * 4 + 2] >> 2, 255], p * 4);
  }
  return { fraction: different / (actual.width * actual.height), diff };
}

test("the page looks like the reference screenshot", async (t) => {
  const fresh = await takeScreenshot();
  const actual = PNG.sync.read(fresh);
  assert.equal(actual.width, 600);
  assert.equal(actual.height, 450);

  if (process.env.UPDATE_REFERENCE) {
    fs.mkdirSync(path.dirname(REFERENCE), { recursive: true });
    fs.writeFileSync(REFERENCE, fresh);
    t.diagnostic(`reference written to ${REFERENCE}`);
    return;
  }

  assert.ok(fs.existsSync(REFERENCE), `no reference at ${REFERENCE}; create it with UPDATE_REFERENCE=1 npm test`);
  const { fraction, diff } = compareImages(actual, PNG.sync.read(fs.readFileSync(REFERENCE)));
  if (fraction > MAX_DIFFERENT_FRACTION) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-page-"));
    fs.writeFileSync(path.join(dir, "actual.png"), fresh);
    if (diff !== null)
      fs.writeFileSync(path.join(dir, "diff.png"), PNG.sync.write(diff));
    assert.fail(`${(fraction * 100).toFixed(2)} % of the pixels differ from the reference (limit ${MAX_DIFFERENT_FRACTION * 100} %); `
      + `see ${dir}. If the change is intended (new artwork, fonts or layout), regenerate with UPDATE_REFERENCE=1 npm test`);
  }
});
