// The chromium half of bench/chat_stream: the built chat page against the fake shell of
// chat-fake-shell.js, with the same store and the same reply as the WebKitGTK half, and its
// figures printed as one JSON line. Main-thread work is the CPU time of the main thread of the
// page's renderer (script, style, layout and painting alike) over the stream, from the first
// flush's island update to the last one's, per island update; beside it the bare floor of
// bench/chat_floor_page.js, in a page of its own, per step. The long chat's stream and the
// floor's are taken in rounds, which goes first alternating.
// node ui/browser/chat-stream-bench.mjs <built ui folder> [pieces] [gap ms] [rounds]
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch } from "./chromium.mjs";

const [distDir, pieceCount = "100", gap = "40", roundCount = "5"] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const PHOTO_CHATS = 150;
const PHOTO_BYTES = 150000;
const CHATS = [
  { title: "Short chat", messages: 2 },
  { title: "Medium chat", messages: 40 },
  { title: "Long chat", messages: 400 },
];
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml", ".png": "image/png" };
const POLICY = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob:; connect-src 'self'";

function serve(folder) {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    const file = path.resolve(root, "." + new URL(req.url, "http://x").pathname);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": MIME[path.extname(file)] ?? "application/octet-stream", "content-security-policy": POLICY });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The same folder as the WebKitGTK half's: the three streamed chats (the long one newest) and the
// photo chats. Runs in the page, before its scripts.
function storeFiles({ chats, photoChats, photoBytes }) {
  const messageText = (index) => {
    let text = `Message ${index} about the harbour. `;
    while (text.length < 1100) text += "The tide comes in *slowly* over the `stones` and goes out again. ";
    text += "\n\n- one point\n- another point with **weight**\n- a last one\n";
    while (text.length < 1300) text += "More words. ";
    return text;
  };
  const files = {};
  const index = {};
  const add = (id, title, messages, updated, images) => {
    const list = Array.from({ length: messages }, (_, i) => ({
      id: `${id}-m${i}`, role: i % 2 === 0 ? "user" : "zanvel", text: messageText(i), at: updated, images: i === 0 ? images : [],
    }));
    files[`${id}.json`] = JSON.stringify({ id, title, updated, pinned: false, archived: false, messages: list });
    index[id] = { summary: { id, title, updated, pinned: false, archived: false }, base: null, dirty: false };
  };
  let updated = 10000;
  chats.forEach((chat, i) => add(`streamed-${i}`, chat.title, chat.messages, updated++, []));
  const photo = "Q".repeat(photoBytes);
  for (let i = 0; i < photoChats; i++) add(`photo-${i}`, `Photo ${i}`, 1, i, [photo]);
  files["index.json"] = JSON.stringify(index);
  return { files, activeChatId: `streamed-${chats.length - 1}` };
}

const pieces = Array.from({ length: Number(pieceCount) }, (_, i) => `piece${i + 1} of the **reply**, `);
const shellSource = fs.readFileSync(path.join(here, "chat-fake-shell.js"), "utf8");
const setup = `${shellSource}
installChatFakeShell({ ...(${storeFiles.toString()})(${JSON.stringify({ chats: CHATS, photoChats: PHOTO_CHATS, photoBytes: PHOTO_BYTES })}), pieces: ${JSON.stringify(pieces)}, gapMs: ${Number(gap)} });`;

const floorSource = fs.readFileSync(path.join(here, "../../bench/chat_floor_page.js"), "utf8");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The CPU time of the main thread of the page's own renderer, in milliseconds (script, style,
// layout and painting alike, as the WebKitGTK half reads its web process's), through the page's
// DevTools session, so that no other renderer of the browser is ever timed.
async function mainThreadMs(session) {
  const { metrics } = await session.send("Performance.getMetrics");
  const thread = metrics.find((metric) => metric.name === "ThreadTime");
  if (thread === undefined) throw new Error("the page's renderer gives no main-thread time");
  return thread.value * 1000;
}

// The main-thread time at the page's stream marks (the first and last flush's island updates),
// read as each mark reaches the bench.
const streamMarks = [];

async function streamInto(page, session, chat) {
  await page.locator(".chat-summary-btn", { hasText: new RegExp(`^${chat.title}$`) }).click();
  await page.waitForFunction((title) => document.querySelector(".chat-header-title")?.textContent?.trim() === title, chat.title, { polling: 20 });
  await sleep(1000);
  await page.evaluate(() => {
    window.__chatShell.islandSyncs = 0;
    window.__chatShell.islandBytes = 0;
    window.__chatShell.streamingSyncs = 0;
  });
  streamMarks.length = 0;
  await page.evaluate((text) => {
    const area = document.querySelector(".chat-composer-input");
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, text);
    area.dispatchEvent(new Event("input", { bubbles: true }));
  }, "One more, please.");
  const cpuStart = await mainThreadMs(session);
  // The page notes when the reply ends; polled rarely, so that finding the end adds no work to the
  // page's flushes. The same script is in bench/chat_stream.cpp.
  const sent = await page.evaluate(() => {
    const bar = document.querySelector(".chat-composer-bar");
    const send = document.querySelector(".drop-send-btn--ready:not([disabled])");
    if (!bar || !send) return "no button";
    const reply = { started: performance.now(), sawStop: false, ended: null };
    window.__benchReply = reply;
    const observer = new MutationObserver(() => {
      if (bar.querySelector(".chat-stop-btn")) reply.sawStop = true;
      else if (reply.sawStop) {
        reply.ended = performance.now();
        observer.disconnect();
      }
    });
    observer.observe(bar, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
    send.click();
    return "clicked";
  });
  if (sent !== "clicked") throw new Error(`could not send in ${chat.title}: ${sent}`);
  await page.waitForFunction(() => window.__benchReply.ended !== null, undefined, { polling: 200, timeout: 60000 });
  const cpuEnd = await mainThreadMs(session);
  const wall = await page.evaluate(() => (window.__benchReply.ended - window.__benchReply.started) / 1000);
  const done = await page.evaluate((last) => {
    const replies = document.querySelectorAll(".chat-bubble--zanvel");
    return replies[replies.length - 1]?.textContent?.includes(`piece${last} of`) ?? false;
  }, pieces.length);
  if (!done) throw new Error(`the reply in ${chat.title} did not finish`);
  const { islandSyncs, islandBytes, streamingSyncs } = await page.evaluate(() => window.__chatShell);
  if (streamMarks.length !== 2 || streamingSyncs < 2) throw new Error(`the reply in ${chat.title} gave ${streamMarks.length} stream marks over ${streamingSyncs} streaming updates`);
  const [first, last] = await Promise.all(streamMarks);
  const flushes = Math.max(1, islandSyncs);
  return {
    title: chat.title, messages: chat.messages, wallS: wall, flushes: islandSyncs,
    cpuMsPerFlush: (last - first) / (streamingSyncs - 1), startMs: first - cpuStart, endMs: cpuEnd - last,
    bytesPerFlush: islandBytes / flushes,
  };
}

// The bare floor: the long chat's messages as plain bubbles and the same reply grown a piece a
// step, its renderer's main-thread time a step. In a context of its own, so that its renderer is
// not the chat page's and no work of the chat page is timed with the floor's.
async function floorMsPerStep(browser) {
  const long = CHATS[CHATS.length - 1];
  const { files } = storeFiles({ chats: [long], photoChats: 0, photoBytes: 0 });
  const texts = JSON.parse(files["streamed-0.json"]).messages.map((message) => message.text);
  const context = await browser.newContext({ viewport: { width: 900, height: 640 } });
  const page = await context.newPage();
  try {
    await page.setContent("<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
    await page.addScriptTag({ content: floorSource });
    await page.evaluate((list) => window.chatFloor.build(list), texts);
    const session = await page.context().newCDPSession(page);
    await session.send("Performance.enable");
    await sleep(1000);
    const cpuStart = await mainThreadMs(session);
    await page.evaluate(({ list, gapMs }) => window.chatFloor.stream(list, gapMs), { list: pieces, gapMs: Number(gap) });
    await page.waitForFunction(() => window.__floorDone === true, undefined, { polling: 200, timeout: 60000 });
    return ((await mainThreadMs(session)) - cpuStart) / pieces.length;
  } finally {
    await context.close();
  }
}

// One keystroke in the search field: from the input event to the page's next task.
function keystroke(page, text) {
  return page.evaluate(
    (value) =>
      new Promise((resolve) => {
        const field = document.querySelector(".chat-search-input");
        const started = performance.now();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, value);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        setTimeout(() => resolve(performance.now() - started), 0);
      }),
    text,
  );
}

const server = await serve(distDir);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 640 } });
  await page.addInitScript({ content: setup });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?view=chat`);
  await page.waitForSelector(".chat-composer-input", { timeout: 60000 });
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  await page.exposeFunction("__benchStreamMark", () => {
    streamMarks.push(mainThreadMs(session));
  });
  const chats = [];
  for (const chat of CHATS.slice(0, -1)) chats.push(await streamInto(page, session, chat));
  const longRounds = [];
  const floorRoundsCpuMsPerStep = [];
  for (let round = 0; round < Number(roundCount); round++) {
    if (round % 2 === 0) {
      longRounds.push(await streamInto(page, session, CHATS[CHATS.length - 1]));
      floorRoundsCpuMsPerStep.push(await floorMsPerStep(browser));
    } else {
      floorRoundsCpuMsPerStep.push(await floorMsPerStep(browser));
      longRounds.push(await streamInto(page, session, CHATS[CHATS.length - 1]));
    }
  }
  const cold = await keystroke(page, "h");
  // The chats the first keystroke asked for come in before the timed keystrokes.
  await page.waitForFunction((count) => document.querySelectorAll(".chat-summary-btn").length === count, CHATS.length + PHOTO_CHATS, { polling: 100, timeout: 30000 });
  const warm = [];
  for (const text of ["ha", "har", "harb", "harbo", "harbou", "harbour", "harbou", "harbo", "harb"]) warm.push(await keystroke(page, text));
  process.stdout.write(JSON.stringify({ chats, longRounds, floorRoundsCpuMsPerStep, keystrokeCold: cold, keystrokes: warm }) + "\n");
} finally {
  await browser.close();
  server.close();
}
