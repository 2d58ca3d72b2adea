// A small static server that answers the page's requests the way the
// plug-in's resource provider does: the exact paths of web/resources.json,
// the list the build compiles into the plug-in, each with its MIME type, and
// 404 for everything else. Files marked as the framework's come from the
// framework checkout under .cache, as the build copies them.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const webDir = path.join(repoRoot, "web");
export const frameworkDir = path.join(repoRoot, ".cache/juce");

export const manifest = JSON.parse(fs.readFileSync(path.join(webDir, "resources.json"), "utf8"));

const fileRoutes = manifest.files.map((entry) => [entry.path, {
  file: entry.framework === undefined ? path.join(webDir, entry.path) : path.join(frameworkDir, entry.framework),
  type: entry.type,
}]);

// Request path -> { file, type }, aliases included.
export const routes = new Map(fileRoutes);
for (const [alias, target] of Object.entries(manifest.aliases))
  routes.set(alias, routes.get(target));

// Starts the server on a free loopback port. `requests` collects every path
// asked for; `unknown` those that the list does not name.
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
      const body = await fs.promises.readFile(route.file);
      res.writeHead(200, { "Content-Type": route.type, "Cache-Control": "no-store" }).end(body);
    } catch {
      // A listed path whose file is not there yet (artwork still missing).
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
