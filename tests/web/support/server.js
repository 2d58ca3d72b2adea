// A small static server that answers the page's requests the way the
// plug-in's resource provider does: a fixed table of exact paths, each with
// its MIME type, and 404 for everything else. The bridge scripts come from
// the framework checkout under .cache, as they are copied at build time.
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const webDir = path.join(repoRoot, "web");
export const bridgeDir = path.join(repoRoot, ".cache/juce/modules/juce_gui_extra/native/javascript");

const page = { file: path.join(webDir, "index.html"), type: "text/html" };
const image = (name, type) => ({ file: path.join(webDir, "img", name), type });

export const routes = new Map([
  ["/", page],
  ["/index.html", page],
  ["/js/juce/index.js", { file: path.join(bridgeDir, "index.js"), type: "text/javascript" }],
  ["/js/juce/check_native_interop.js", { file: path.join(bridgeDir, "check_native_interop.js"), type: "text/javascript" }],
  ["/img/paper1.jpg", image("paper1.jpg", "image/jpeg")],
  ["/img/snake_mobot31753000317195_0068.png", image("snake_mobot31753000317195_0068.png", "image/png")],
  ["/img/snake_mobot31753000317195_0070.png", image("snake_mobot31753000317195_0070.png", "image/png")],
  ["/img/snake_NA_0145.png", image("snake_NA_0145.png", "image/png")],
  ["/img/snake_snakesaustralia00vusk_0145.png", image("snake_snakesaustralia00vusk_0145.png", "image/png")],
]);

// Starts the server on a free loopback port. `requests` collects every path
// asked for; `unknown` those that no table entry names.
export async function startServer() {
  const requests = [];
  const unknown = [];

  const server = http.createServer(async (req, res) => {
    const requestPath = req.url;
    requests.push(requestPath);
    const route = routes.get(requestPath);

    if (route === undefined) {
      unknown.push(requestPath);
      res.writeHead(404).end();
      return;
    }

    try {
      const body = await fs.readFile(route.file);
      res.writeHead(200, { "Content-Type": route.type, "Cache-Control": "no-store" }).end(body);
    } catch {
      // A known path whose file is not there yet (artwork still missing).
      res.writeHead(404).end();
    }
  });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    unknown,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
