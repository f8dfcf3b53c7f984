// A loopback page server for the ink engine and a headless chromium to open its pages in.
import http from "node:http";
import fs from "node:fs";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.ZANVEL_CHROMIUM || "/usr/bin/chromium";

const PAGE_POLICY = (sandboxOrigin) => [
  "default-src 'self'", "script-src 'self'", "worker-src 'self'", `frame-src ${sandboxOrigin}`,
  "style-src 'self' 'unsafe-inline'", "font-src 'self' data:", "img-src 'self' data: blob:",
  "media-src 'self' data: blob:", "connect-src 'self'",
].join("; ");
const SANDBOX_POLICIES = {
  "/ink/sandbox.html": "default-src 'none'; script-src 'self'; worker-src 'self'",
  "/ink/sandbox.js": "default-src 'none'; script-src 'self'; worker-src 'self'",
  "/ink/sandbox-worker.js": "default-src 'none'; script-src 'unsafe-eval'",
};

// Serves the page files on 127.0.0.1 and the sandbox files on localhost, a second origin, each with
// the header policy the shell gives them. `ink` holds the files of dist/ink by name.
export async function servePages(pages, ink) {
  const files = new Map(ink.map(([name, source]) => [`/ink/${name}`, source]));
  for (const [path, source] of Object.entries(pages)) files.set(path, source);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    const host = (req.headers.host || "").split(":")[0];
    const sandbox = Object.prototype.hasOwnProperty.call(SANDBOX_POLICIES, url.pathname);
    const body = files.get(url.pathname);
    if (body === undefined || sandbox !== (host === "localhost")) {
      res.writeHead(404).end();
      return;
    }
    const port = server.address().port;
    const type = url.pathname.endsWith(".html") ? "text/html" : url.pathname.endsWith(".woff2") ? "font/woff2"
      : url.pathname.endsWith(".css") ? "text/css" : "text/javascript";
    const policy = sandbox ? SANDBOX_POLICIES[url.pathname] : PAGE_POLICY(`http://localhost:${port}`);
    res.writeHead(200, { "content-type": type.startsWith("font/") ? type : `${type}; charset=utf-8`, "content-security-policy": policy, "cache-control": "no-store" });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  return {
    port,
    pageUrl: (path) => `http://127.0.0.1:${port}${path}?sandbox=${encodeURIComponent(`http://localhost:${port}/ink/sandbox.html`)}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launch() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no chromium at ${CHROMIUM} (scripts/install-deps.sh installs it)`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--host-resolver-rules=MAP localhost 127.0.0.1", "--use-gl=swiftshader", "--enable-unsafe-swiftshader"],
  });
}

// A loopback port that programs try to reach; it counts every connection.
export async function listener() {
  let connections = 0;
  const server = http.createServer((_req, res) => res.end());
  server.on("connection", () => { connections++; });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { port: server.address().port, connections: () => connections, close: () => new Promise((r) => server.close(r)) };
}
