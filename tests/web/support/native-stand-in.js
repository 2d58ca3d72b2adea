// Builds the script that plays the plug-in's native side inside the page.
// It is injected before any page script runs, as the framework injects its
// own user scripts into the web view:
//
//   1. the platform part: window.__JUCE__ with a postMessage that hands each
//      message to the native side (here: to the stand-in below);
//   2. the framework's low-level integration script, which creates
//      window.__JUCE__.backend (its text is the bridge's
//      check_native_interop.js, read from the framework checkout);
//   3. the initialisation data the four relays contribute;
//   4. the stand-in for the relays and their parameter attachments.
//
// The stand-in behaves as WebSliderRelay / WebToggleButtonRelay with a
// WebSliderParameterAttachment / WebToggleButtonParameterAttachment each:
// it answers "requestInitialUpdate" with "propertiesChanged" and then
// "valueChanged", applies the page's "valueChanged" to its parameter
// (snapped to the parameter's step in 32-bit floats) and reports the
// resulting value back, and can change a parameter from the host's side or
// send level events. Everything it sends goes through
// window.__JUCE__.backend.emitByBackend(eventId, jsonText), as the framework
// does, and is delivered asynchronously (like evaluateJavascript); with
// `hold` set it is kept back until `flush()`.
//
// Tests reach it as window.__native:
//   sent                      every message the page posted, parsed
//   hold, flush()             keep back / deliver the native side's messages
//   hostSet(id, normalised)   a host-side parameter change (automation)
//   report(id, object)        a raw relay event, e.g. an out-of-range value
//   level(eventId, payload)   an "inputLevel" / "outputLevel" event
//   plain(id)                 the parameter's current plain value
//   frame(n)                  run n animation frames (with manualFrames)
import fs from "node:fs";
import { routes } from "./server.js";

function installNativeStandIn(config, table) {
  const f32 = Math.fround;

  // Each parameter of the table as its relay sees it: a toggle relay for a toggle, a slider
  // relay for the rest, a choice ranging over the indices of its texts.
  const parameters = {};
  table.forEach((p, index) => {
    const continuous = p.type === "continuous";
    parameters[p.id] = {
      kind: p.type === "toggle" ? "toggle" : "slider", index, name: p.name, label: p.label,
      start: continuous ? p.minimum : 0, end: continuous ? p.maximum : p.choices.length - 1,
      interval: continuous ? f32(p.step) : 1, plain: p.default,
    };
  });

  // NormalisableRange arithmetic, in single precision like the framework.
  const snap = (p, v) => {
    const s = f32(p.start + f32(p.interval * Math.floor(f32(f32(v - p.start) / p.interval) + 0.5)));
    return s <= p.start ? p.start : s >= p.end ? p.end : s;
  };
  const to0to1 = (p, v) => Math.min(1, Math.max(0, f32(f32(snap(p, v) - p.start) / f32(p.end - p.start))));
  const from0to1 = (p, n) => snap(p, f32(p.start + f32(f32(p.end - p.start) * Math.min(1, Math.max(0, n)))));
  const approximatelyEqual = (a, b) => Math.abs(a - b) <= Math.max(Number.MIN_VALUE, 1.1920929e-7 * Math.max(Math.abs(a), Math.abs(b)));

  for (const [id, plain] of Object.entries(config.values || {}))
    parameters[id].plain = snap(parameters[id], plain);

  const relayEventId = (id) => (parameters[id].kind === "slider" ? "__juce__slider" : "__juce__toggle") + id;
  const relayValue = {};
  for (const id of Object.keys(parameters))
    relayValue[id] = parameters[id].plain;

  const queue = [];
  let flushScheduled = false;

  const native = {
    sent: [],
    hold: !!config.hold,

    flush() {
      while (queue.length > 0) {
        const [eventId, json] = queue.shift();
        window.__JUCE__.backend.emitByBackend(eventId, json);
      }
    },

    emit(eventId, object) {
      queue.push([eventId, JSON.stringify(object)]);
      if (!native.hold && !flushScheduled) {
        flushScheduled = true;
        setTimeout(() => {
          flushScheduled = false;
          if (!native.hold)
            native.flush();
        }, 0);
      }
    },

    plain: (id) => parameters[id].plain,

    // The attachment's parameter listener: the parameter's new value goes to
    // the relay, which reports it to the page.
    reportParameter(id) {
      const p = parameters[id];
      const value = p.kind === "slider" ? p.plain : p.plain >= 0.5;
      relayValue[id] = p.plain;
      native.emit(relayEventId(id), { eventType: "valueChanged", value });
    },

    setNormalised(id, normalised) {
      const p = parameters[id];
      p.plain = p.kind === "slider" ? from0to1(p, normalised) : normalised >= 0.5 ? 1 : 0;
      native.reportParameter(id);
    },

    hostSet(id, normalised) {
      native.setNormalised(id, normalised);
    },

    report(id, object) {
      native.emit(relayEventId(id), object);
    },

    level(eventId, payload) {
      native.emit(eventId, payload);
    },

    // The relays' handleEvent.
    receive(eventId, payload) {
      const id = Object.keys(parameters).find((key) => relayEventId(key) === eventId);
      if (id === undefined || payload === null || typeof payload !== "object")
        return;
      const p = parameters[id];

      if (payload.eventType === "requestInitialUpdate") {
        const properties = p.kind === "slider"
          ? {
              eventType: "propertiesChanged", start: p.start, end: p.end, skew: 1, name: p.name, label: p.label,
              numSteps: Math.trunc(f32(f32(p.end - p.start) / p.interval)) + 1, interval: p.interval, parameterIndex: p.index,
            }
          : { eventType: "propertiesChanged", name: p.name, parameterIndex: p.index };
        native.emit(eventId, properties);
        native.reportParameter(id);
        return;
      }

      if (payload.eventType !== "valueChanged")
        return;

      if (p.kind === "slider") {
        if (typeof payload.value !== "number")
          return;
        const newValue = f32(payload.value);
        if (approximatelyEqual(relayValue[id], newValue))
          return;
        relayValue[id] = newValue;
        const normalised = to0to1(p, newValue);
        if (!approximatelyEqual(to0to1(p, p.plain), normalised))
          native.setNormalised(id, normalised);
      } else {
        if (typeof payload.value !== "boolean")
          return;
        const normalised = payload.value ? 1 : 0;
        if (p.plain !== normalised)
          native.setNormalised(id, normalised);
      }
    },
  };

  window.__JUCE__.postMessage = (message) => {
    let parsed;
    try {
      parsed = JSON.parse(message);
    } catch {
      native.sent.push({ raw: message });
      return;
    }
    native.sent.push(parsed);
    native.receive(parsed.eventId, parsed.payload);
  };

  if (config.manualFrames) {
    const pending = [];
    window.requestAnimationFrame = (callback) => {
      pending.push(callback);
      return pending.length;
    };
    native.frame = (count = 1) => {
      for (let i = 0; i < count; ++i)
        for (const callback of pending.splice(0))
          callback(performance.now());
    };
  }

  window.__native = native;
}

// The bridge's low-level half, as the plug-in serves it.
const lowLevelIntegration = fs.readFileSync(routes.get("/js/juce/check_native_interop.js").file, "utf8");

// The plug-in's parameters in the hosts' order, from the table every test suite reads.
const parameterTable = JSON.parse(fs.readFileSync(new URL("../../support/parameters.json", import.meta.url), "utf8")).parameters;

export function standInScript(config = {}) {
  const sliders = parameterTable.filter((p) => p.type !== "toggle").map((p) => p.id);
  const toggles = parameterTable.filter((p) => p.type === "toggle").map((p) => p.id);
  const initialisationData = {
    __juce__platform: ["linux"],
    __juce__sliders: sliders,
    __juce__toggles: toggles,
    __juce__registeredGlobalEventIds: [...sliders.map((id) => "__juce__slider" + id), ...toggles.map((id) => "__juce__toggle" + id)],
  };

  return [
    "window.__JUCE__ = { postMessage: function () {} };",
    lowLevelIntegration,
    ...Object.entries(initialisationData).map(([key, values]) => `window.__JUCE__.initialisationData.${key} = ${JSON.stringify(values)};`),
    `(${installNativeStandIn.toString()})(${JSON.stringify(config)}, ${JSON.stringify(parameterTable)});`,
  ].join("\n");
}
