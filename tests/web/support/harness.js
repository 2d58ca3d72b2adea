// Shared set-up: one headless Chromium per test file, the page served as the
// plug-in serves it, and the native stand-in injected before the page runs.
import { chromium } from "playwright-core";
import { startServer } from "./server.js";
import { standInScript } from "./native-stand-in.js";

export const VIEWPORT = { width: 600, height: 450 };

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--font-render-hinting=none",
];

export async function startBrowser() {
  const server = await startServer();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });

  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Opens the page in a fresh context. `standIn` is the stand-in's
// configuration: { values, hold, manualFrames }. Unless `hold` is set, the
// relays' first reports are delivered before this returns. `beforeLoad`
// may set up request routes on the page before it loads.
export async function openPage(env, standIn = {}, beforeLoad = async () => {}) {
  const context = await env.browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.addInitScript({ content: standInScript({ manualFrames: true, ...standIn }) });
  await beforeLoad(page);
  await page.goto(env.server.origin + "/");
  if (!standIn.hold)
    await page.evaluate(() => window.__native.flush());
  page.errors = errors;
  return page;
}

// Reads the look of the page's controls.
export function readControls(page) {
  return page.evaluate(() => {
    const active = (selector) =>
      Array.from(document.querySelectorAll(selector))
        .filter((element) => element.classList.contains("active"))
        .map((element) => element.textContent.trim());
    const snake = document.getElementById("snakeImage");
    return {
      models: active(".model-button"),
      qualities: active(".quality-button"),
      autogain: document.getElementById("autogainToggle").classList.contains("active"),
      knob: document.getElementById("intensityKnob").style.transform,
      snakeSrc: snake.getAttribute("src"),
      snakeOpacity: Number(snake.style.opacity || getComputedStyle(snake).opacity),
    };
  });
}

// Messages the page has sent to one relay ("INTENSITY", "MODEL", ...),
// as the payloads' eventType / value pairs.
export async function sentTo(page, relay) {
  const sent = await page.evaluate(() => window.__native.sent);
  return sent
    .filter((message) => message.eventId === `__juce__slider${relay}` || message.eventId === `__juce__toggle${relay}`)
    .map((message) => message.payload);
}

export async function valuesSentTo(page, relay) {
  return (await sentTo(page, relay)).filter((p) => p.eventType === "valueChanged").map((p) => p.value);
}

export async function clearSent(page) {
  await page.evaluate(() => {
    window.__native.sent.length = 0;
  });
}

// "rotate(12.5deg)" inside a transform -> 12.5
export function rotationOf(transform) {
  const match = /rotate\(\s*(-?[\d.]+(?:e[-+]?\d+)?)deg\s*\)/i.exec(transform);
  if (match === null)
    throw new Error(`no rotation in "${transform}"`);
  return Number(match[1]);
}

export function approx(actual, expected, tolerance, message) {
  if (!(Math.abs(actual - expected) <= tolerance))
    throw new Error(`${message ?? "value"}: expected ${expected} ± ${tolerance}, got ${actual}`);
}
