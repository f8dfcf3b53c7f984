// The chromium half of bench/ink_frames: opens the bench page at 1920x1080 beside the built ink
// files and prints its figures as one JSON line.
// node ui/browser/ink-frames-bench.mjs <dist/ink folder> <bench page script> [rounds]
import fs from "node:fs";
import path from "node:path";
import { launch, servePages } from "./chromium.mjs";

const [inkDir, pageScript, rounds = "3"] = process.argv.slice(2);
const ink = fs.readdirSync(inkDir).filter((n) => n.endsWith(".js") || n.endsWith(".html"))
  .map((n) => [n, fs.readFileSync(path.join(inkDir, n), "utf8")]);
const PAGE = `<!doctype html><html><body><script src="/ink/engine.js"></script><script src="/bench.js"></script></body></html>`;
const pages = await servePages({ "/index.html": PAGE, "/bench.js": fs.readFileSync(pageScript, "utf8") }, ink);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(pages.pageUrl("/index.html"));
  const result = await page.evaluate((n) => window.inkFramesBench(n), Number(rounds));
  process.stdout.write(JSON.stringify(result) + "\n");
} finally {
  await browser.close();
  await pages.close();
}
