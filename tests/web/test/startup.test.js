// Start-up: the first picture before the relays report, the requests the
// page makes on the bridge and on the resource provider, and the page
// without a native side.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, openPage, readControls, rotationOf, approx, VIEWPORT } from "../support/harness.js";
import { manifest, routes } from "../support/server.js";
import { standInScript } from "../support/native-stand-in.js";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const readNeedles = (page) =>
  page.evaluate(() => ["inputNeedle", "outputNeedle"].map((id) => {
    const style = document.getElementById(id).style;
    return { transform: style.transform, background: style.backgroundImage };
  }));

test("before the relays report, the page shows normalised 0 and off", async () => {
  const page = await openPage(env, { hold: true, values: { INTENSITY: 80, MODEL: 2, QUALITY: 2, AUTOGAIN: 1 } });

  assert.deepEqual(await readControls(page), {
    models: ["MAGNETIC"],
    qualities: ["LOW"], // the markup's highlight on MID is replaced
    autogain: false,
    knob: "rotate(-135deg)",
    snakeSrc: "img/snake_mobot31753000317195_0068.png",
    snakeOpacity: 0.2,
  });

  // The first animation frame has already run: needles at rest, drawn green.
  for (const needle of await readNeedles(page)) {
    assert.match(needle.transform, /^translateX\(-50%\) rotate\(-45deg\)$/);
    assert.match(needle.background, /rgb\(34, 139, 34\) 0%, rgb\(27, 111, 27\) 100%/);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the relays' first reports bring every control to the parameter values", async () => {
  const page = await openPage(env, { hold: true, values: { INTENSITY: 80, MODEL: 2, QUALITY: 2, AUTOGAIN: 1 } });
  await page.evaluate(() => window.__native.flush());

  const controls = await readControls(page);
  assert.deepEqual(controls.models, ["TRANSFORMER"]);
  assert.deepEqual(controls.qualities, ["HIGH"]);
  assert.equal(controls.autogain, true);
  approx(rotationOf(controls.knob), -135 + 270 * 0.8, 1e-6, "knob angle");
  approx(controls.snakeOpacity, 0.2 + 0.8 * 0.8, 1e-6, "illustration opacity");
  assert.equal(controls.snakeSrc, "img/snake_NA_0145.png");
  await page.context().close();
});

test("the page asks each relay for its state and sends no value of its own at start-up", async () => {
  const page = await openPage(env, {});
  const sent = await page.evaluate(() => window.__native.sent);

  assert.deepEqual(
    sent.map((message) => [message.eventId, message.payload]),
    [
      ["__juce__sliderINTENSITY", { eventType: "requestInitialUpdate" }],
      ["__juce__sliderMODEL", { eventType: "requestInitialUpdate" }],
      ["__juce__sliderQUALITY", { eventType: "requestInitialUpdate" }],
      ["__juce__toggleAUTOGAIN", { eventType: "requestInitialUpdate" }],
    ],
  );
  await page.context().close();
});

test("every request goes to a path the plug-in's resource provider serves", async () => {
  const context = await env.browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  const requested = [];
  page.on("request", (request) => requested.push(request.url()));
  await page.addInitScript({ content: standInScript({ manualFrames: true }) });
  await page.goto(env.server.origin + "/");
  // Show every model so that all four illustrations are asked for.
  for (const normalised of [0, 1 / 3, 2 / 3, 1]) {
    await page.evaluate((n) => {
      window.__native.hostSet("MODEL", n);
      window.__native.flush();
    }, normalised);
  }
  await page.evaluate(() => document.fonts.ready);

  const paths = requested.map((url) => {
    const parsed = new URL(url);
    assert.equal(parsed.origin, env.server.origin, `request outside the plug-in: ${url}`);
    return parsed.pathname + parsed.search;
  });
  for (const path of paths)
    assert.ok(routes.has(path), `the provider does not know ${path}`);
  // The page itself is asked for at "/", every other listed file by the page.
  const pageFile = manifest.aliases["/"];
  const expected = ["/", ...manifest.files.map((file) => file.path).filter((path) => path !== pageFile)].sort();
  assert.deepEqual([...new Set(paths)].sort(), expected);
  await context.close();
});

test("without a native side the page still loads and the needles rest", async () => {
  const context = await env.browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(env.server.origin + "/");
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  assert.deepEqual(errors, []);
  const controls = await readControls(page);
  assert.deepEqual(controls.models, ["MAGNETIC"]);
  assert.deepEqual(controls.qualities, ["LOW"]);
  assert.equal(controls.knob, "rotate(-135deg)");
  for (const needle of await readNeedles(page))
    assert.equal(rotationOf(needle.transform), -45);
  await context.close();
});
