// The chromium half of the ink benchmarks: opens a bench page beside the built ink files in a
// viewport of the given size, calls its entry function and prints the figures as one JSON line.
// node ui/browser/ink-bench.mjs <dist/ink folder> <entry> <width>x<height> <rounds> <served path>=<file>...
import fs from "node:fs";
import path from "node:path";
import { launch, servePages } from "./chromium.mjs";

const [inkDir, entry, viewport, rounds, ...served] = process.argv.slice(2);
const [width, height] = viewport.split("x").map(Number);
const ink = fs.readdirSync(inkDir).filter((n) => n.endsWith(".js") || n.endsWith(".html") || n.endsWith(".css"))
  .map((n) => [n, fs.readFileSync(path.join(inkDir, n), "utf8")]);
const PAGE = `<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head><body><script src="/ink/engine.js"></script><script src="/bench.js"></script></body></html>`;
const files = { "/index.html": PAGE };
for (const pair of served) {
  const at = pair.indexOf("=");
  files[pair.slice(0, at)] = fs.readFileSync(pair.slice(at + 1), "utf8");
}
const pages = await servePages(files, ink);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(pages.pageUrl("/index.html"));
  const result = await page.evaluate(([name, n]) => window[name](n), [entry, Number(rounds)]);
  process.stdout.write(JSON.stringify(result) + "\n");
} finally {
  await browser.close();
  await pages.close();
}
