// Layout at the editor's 600 x 450: how the parts sit relative to each other
// (the exact places are the page's own, and the screenshot holds them), what
// the pointer reaches through the decorative layers, the buttons' looks, and
// a screenshot compared with tests/web/reference/page.png.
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
import { startBrowser, openPage, VIEWPORT } from "../support/harness.js";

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

// Every box the layout test looks at, by selector, read in one go.
const SELECTORS = [
  ".container", ".border", ".title", ".divider.top", ".divider.middle", ".divider.bottom",
  ".model-button", ".vu-meter.input", ".vu-meter.output",
  ".vu-meter.input .vu-scale span", ".vu-meter.input .vu-label", "#inputNeedle", "#outputNeedle",
  ".knob-container", "#intensityKnob", ".knob-segments", ".knob-indicator", ".knob-label",
  "#snakeImage", ".quality-label", ".quality-button", "#autogainToggle", ".version-label",
];

const readBoxes = (page) =>
  page.evaluate((selectors) => Object.fromEntries(selectors.map((s) => [s, Array.from(document.querySelectorAll(s), (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height, right: r.right, bottom: r.bottom };
  })])), SELECTORS);

const near = (a, b) => Math.abs(a - b) <= 0.5;
const centreX = (b) => b.x + b.w / 2;
const centreY = (b) => b.y + b.h / 2;
const overlap = (a, b) => a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;
const within = (inner, outer) =>
  inner.x >= outer.x - 0.5 && inner.right <= outer.right + 0.5 && inner.y >= outer.y - 0.5 && inner.bottom <= outer.bottom + 0.5;

// A row of boxes on one line, of one height, with the same gap between neighbours.
function assertRow(boxes, label) {
  for (const b of boxes)
    assert.ok(near(b.y, boxes[0].y) && near(b.h, boxes[0].h), `${label}: not on one line`);
  const gaps = boxes.slice(1).map((b, i) => b.x - boxes[i].right);
  assert.ok(gaps.every((g) => g > 0 && near(g, gaps[0])), `${label}: gaps ${gaps}`);
}

test("the panel's parts sit in their bands, in line, symmetric and apart", async () => {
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
  const all = await readBoxes(page);
  const one = (selector) => all[selector][0];

  // The panel and its frame fill the view; everything else lies inside the frame.
  const panel = { x: 0, y: 0, w: VIEWPORT.width, h: VIEWPORT.height, right: VIEWPORT.width, bottom: VIEWPORT.height };
  for (const selector of [".container", ".border"])
    assert.deepEqual(one(selector), panel, selector);
  const inside = { x: 3, y: 3, right: panel.right - 3, bottom: panel.bottom - 3 };
  for (const selector of SELECTORS.slice(2))
    for (const b of all[selector])
      assert.ok(within(b, inside), `${selector} reaches into the frame`);

  // Three rules of one length, centred, top to bottom; each band holds its own parts.
  const rules = [".divider.top", ".divider.middle", ".divider.bottom"].map(one);
  for (const rule of rules)
    assert.ok(near(rule.x, rules[0].x) && near(rule.w, rules[0].w) && near(centreX(rule), 300) && near(rule.h, 1), "rules");
  assert.ok(rules[0].y < rules[1].y && rules[1].y < rules[2].y, "rules in order");
  const bands = [
    { top: 0, bottom: rules[0].y, parts: [".title"] },
    { top: rules[0].bottom, bottom: rules[1].y, parts: [".model-button"] },
    { top: rules[1].bottom, bottom: rules[2].bottom, parts: [".vu-meter.input", ".vu-meter.output", "#intensityKnob", ".knob-label", "#snakeImage"] },
    { top: rules[2].bottom, bottom: panel.bottom, parts: [".quality-label", ".quality-button", "#autogainToggle", ".version-label"] },
  ];
  // A line of text may reach past a rule with its line box, but not with its middle.
  const texts = new Set([".title", ".knob-label", ".quality-label", ".version-label"]);
  for (const { top, bottom, parts } of bands)
    for (const selector of parts)
      for (const b of all[selector]) {
        const [from, to] = texts.has(selector) ? [centreY(b), centreY(b)] : [b.y, b.bottom];
        assert.ok(from >= top - 0.5 && to <= bottom + 0.5, `${selector} outside its band ${top}..${bottom}`);
      }

  // The rows of buttons, centred; the toggle closes the quality row, under the quality label.
  const models = all[".model-button"];
  assertRow(models, "model buttons");
  assert.ok(near(models[0].x + models.at(-1).right, 600), "model row centred");
  const qualities = all[".quality-button"];
  assertRow(qualities, "quality buttons");
  assert.ok(qualities.every((b) => near(b.w, qualities[0].w)), "quality buttons of one width");
  const toggle = one("#autogainToggle");
  assert.ok(near(toggle.y, qualities[0].y) && near(toggle.h, qualities[0].h), "toggle in the quality row");
  assert.ok(near(qualities[0].x + toggle.right, 600), "quality row centred");
  const qualityLabel = one(".quality-label");
  assert.ok(qualityLabel.x >= qualities[0].x && qualityLabel.right <= qualities.at(-1).right && qualityLabel.bottom <= qualities[0].y,
    "quality label over its buttons");

  // No control covers another.
  const controls = [...models, ...qualities, toggle, one("#intensityKnob"), one(".vu-meter.input"), one(".vu-meter.output")];
  for (let i = 0; i < controls.length; ++i)
    for (let j = i + 1; j < controls.length; ++j)
      assert.ok(!overlap(controls[i], controls[j]), `controls ${i} and ${j} overlap`);

  // The meters mirror each other about the centre; needle, scale and label are centred in theirs.
  const [input, output] = [one(".vu-meter.input"), one(".vu-meter.output")];
  assert.ok(near(input.x + output.right, 600) && near(input.y, output.y) && near(input.w, output.w) && near(input.h, output.h),
    "meters mirrored");
  const scale = all[".vu-meter.input .vu-scale span"];
  const meterLabel = one(".vu-meter.input .vu-label");
  assert.ok(near(scale[0].x + scale.at(-1).right, 2 * centreX(input)), "scale centred in its meter");
  assert.ok(near(centreX(meterLabel), centreX(input)), "meter label centred");
  for (const [needle, meter] of [[one("#inputNeedle"), input], [one("#outputNeedle"), output]]) {
    assert.ok(near(centreX(needle), centreX(meter)), "upright needle on the meter's centre line");
    assert.ok(needle.y >= scale[0].bottom - 0.5 && needle.bottom <= meterLabel.bottom, "needle between scale and label");
  }

  // The knob's parts are centred on it, the upright indicator at the top; its label under it.
  const knob = one("#intensityKnob");
  assert.deepEqual(knob, one(".knob-container"));
  const segments = one(".knob-segments");
  assert.ok(near(centreX(segments), centreX(knob)) && near(centreY(segments), centreY(knob)), "segments centred");
  const indicator = one(".knob-indicator");
  assert.ok(near(centreX(indicator), centreX(knob)) && indicator.y >= knob.y && indicator.bottom <= segments.y + 0.5, "indicator at the top");
  const knobLabel = one(".knob-label");
  assert.ok(near(centreX(knobLabel), centreX(knob)) && knobLabel.y >= knob.bottom, "knob label under the knob");

  // A square illustration; the title centred on one line; the version in the bottom-right corner.
  const illustration = one("#snakeImage");
  assert.ok(near(illustration.w, illustration.h), "illustration square");
  const title = one(".title");
  assert.ok(near(centreX(title), 300), "title centred");
  assert.ok(title.h < 30, "title on one line");
  const version = one(".version-label");
  assert.ok(version.x > toggle.x && version.y > toggle.bottom, "version label in the corner");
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

test("hovering changes an idle button's fill alone, alike for every kind, and a highlighted button keeps its look", async () => {
  const page = await openPage(env, { values: { MODEL: 0 } });
  await page.addStyleTag({ content: "* { transition: none !important; }" });
  const look = (selector) => page.evaluate((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return { background: style.backgroundColor, border: style.borderTopColor, weight: style.fontWeight };
  }, selector);

  const plain = await look(".model-button:nth-child(2)");
  const active = await look(".model-button:nth-child(1)");
  assert.ok(active.background !== plain.background && active.border !== plain.border && active.weight !== plain.weight,
    "the highlight differs in fill, border and weight");

  await page.hover(".model-button:nth-child(2)");
  const hovered = await look(".model-button:nth-child(2)");
  assert.notEqual(hovered.background, plain.background, "hovering shows");
  assert.notEqual(hovered.background, active.background, "a hovered button does not look highlighted");
  assert.deepEqual({ ...hovered, background: plain.background }, plain, "only the fill changes");

  for (const selector of [".quality-button:nth-child(1)", "#autogainToggle"]) {
    await page.mouse.move(0, 0);
    assert.deepEqual(await look(selector), plain, `${selector} idle`);
    await page.hover(selector);
    assert.deepEqual(await look(selector), hovered, `${selector} hovered`);
  }

  await page.hover(".model-button:nth-child(1)");
  assert.deepEqual(await look(".model-button:nth-child(1)"), active, "highlighted under the pointer");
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
