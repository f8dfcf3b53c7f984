// The ink overlay's host: boots the engine in the window, sets the pen for the screen, tells the
// engine how bright the screen is, and relays the core's ink events to the live drawing.
import { lumFor, type BrightnessGrid } from "./engine/brightness";
import { INK_MOTION_STYLE } from "./engine/motion-style";

export const INK_SCRIPTS = ["/ink/engine.js", "/ink/solid.js", "/ink/solid-parts.js", "/ink/names.js", "/ink/stage.js"];
const STYLE_ID = "zanvel-ink-style";
const STYLE = `@font-face{font-family:"Zanvel Hand";src:url("/ink/hand.woff2") format("woff2");font-weight:100 900}
svg text{font-weight:800!important}
html,body,#root{margin:0;padding:0;overflow:hidden;background:transparent!important;width:100%;height:100%}
${INK_MOTION_STYLE}`;

type Payload = Record<string, unknown>;
type Handler = (payload: unknown) => void;

interface LiveHandle {
  update(code: string, done?: boolean): void;
  lineStart(k: number): void;
  lineEnd(k: number): void;
  finishNow(): void;
  stop(): void;
}

export interface HostDeps {
  doc: Document;
  win: {
    innerWidth: number;
    addEventListener(t: string, f: (e: ErrorEvent) => void): void;
    removeEventListener(t: string, f: (e: ErrorEvent) => void): void;
    requestAnimationFrame?(f: () => void): number;
  };
  globals: Record<string, unknown>;
  emit(event: string, payload: unknown): void;
  listen(event: string, handler: Handler): Promise<void>;
  fetchText(path: string): Promise<{ ok: boolean; text(): Promise<string> }>;
  drawing(): Element | null;
}

const isRecord = (v: unknown): v is Payload => !!v && typeof v === "object" && !Array.isArray(v);

function readGrid(v: unknown): BrightnessGrid | null {
  if (!isRecord(v) || !Array.isArray(v.values)) return null;
  const cols = Number(v.cols), rows = Number(v.rows);
  return cols > 0 && rows > 0 ? { cols, rows, values: v.values.map(Number) } : null;
}

// A six-digit hex ink in capitals, as the palette writes its colours.
export function inkColour(v: unknown): string {
  const text = typeof v === "string" ? v.trim() : "";
  return /^#[0-9a-fA-F]{6}$/.test(text) ? text.toUpperCase() : text;
}

function loadScript(doc: Document, src: string): Promise<void> {
  if (Array.from(doc.querySelectorAll("script")).some((s) => s.getAttribute("src") === src)) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const s = doc.createElement("script");
    s.src = src;
    s.async = false;
    s.onload = () => resolve();
    s.onerror = () => reject(new Error("failed to load " + src));
    doc.head.appendChild(s);
  });
}

export function createInkHost(deps: HostDeps) {
  const { doc, win, globals: g } = deps;
  let handle: LiveHandle | null = null;
  let pieces = "";
  let size = { w: 1280, h: 800 };
  let grid: BrightnessGrid | null = null;
  let stopped = false;
  // Counts the drawings begun, so that a report of one cleared meanwhile is dropped.
  let drawings = 0;

  const log = (text: string) => deps.emit("ink-log", { text });
  const lum = (x: number, y: number, w: number, h: number) => lumFor(grid, size.w, size.h, x, y, w, h);
  const onError = (e: ErrorEvent) => log(`Ink script error: ${e.message} at line ${e.lineno}`);

  // Resolves once every animation of a finite length on the page has ended (or was cancelled),
  // then after two drawn frames: the drawing is on the screen whole.
  async function painted(): Promise<void> {
    const running = (doc.getAnimations?.() ?? []).filter((a) => Number.isFinite(Number(a.effect?.getTiming().iterations ?? 1)));
    await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
    for (let frame = 0; frame < 2; frame++) {
      await new Promise<void>((drawn) => (win.requestAnimationFrame ? void win.requestAnimationFrame(() => drawn()) : drawn()));
    }
  }

  function clear() {
    drawings += 1;
    handle?.stop();
    handle = null;
    const el = deps.drawing();
    if (el) el.innerHTML = "";
    (g.zanvelStage as { clear?(): void } | undefined)?.clear?.();
  }

  function begin(raw: unknown) {
    const p = isRecord(raw) ? raw : {};
    clear();
    const given = readGrid(p.brightness);
    if (given) grid = given;
    const w = Number(p.w) > 0 ? Number(p.w) : size.w, h = Number(p.h) > 0 ? Number(p.h) : size.h;
    size = { w, h };
    const ink = inkColour(p.ink);
    (g.inkSetColour as ((c: string) => void) | undefined)?.(ink);
    g.zanvelInkColour = ink;
    const bright = lum(0, 0, w, h) > 0.45;
    const engine = g.inkDraw as Record<string, (...a: unknown[]) => unknown> | undefined;
    engine?.setPen?.({
      per: 1400, base: 0.25, min: 0.3, max: 1.4, ease: "cubic-bezier(0.35,0.2,0.55,0.95)", wash: true, washMaxArea: 60000,
      halo: bright ? { [ink]: [["#080E1E", 0.16, 7], ["#080E1E", 0.45, 3]] } : null,
    });
    g.__canvasUnitPoints = win.innerWidth / w;
    const el = deps.drawing();
    if (!el || !engine?.live) return;
    handle = engine.live({ w, h, surface: "none" }, el, {
      width: win.innerWidth, pace: "speech", speech: p.spoken === true ? "external" : "estimate", codeStart: pieces.length + 1,
      brightness: grid,
      onSay: (lines: unknown[]) => deps.emit("ink-lines", {
        lines: lines.map((l) => (typeof l === "string" ? l : isRecord(l) && typeof l.text === "string" ? l.text : "")),
      }),
      onDone: (report: unknown) => {
        const errors = isRecord(report) && Array.isArray(report.errors) ? report.errors.map(String) : [];
        const drawing = drawings;
        void painted().then(() => { if (drawing === drawings && !stopped) deps.emit("ink-done", { errors }); });
      },
    }) as LiveHandle;
  }

  const handlers: [string, Handler][] = [
    ["ink-begin", begin],
    ["ink-feed", (raw) => {
      const p = isRecord(raw) ? raw : {};
      handle?.update(pieces + "\n" + String(p.code ?? ""), p.done === true);
    }],
    ["ink-line-start", (raw) => { if (isRecord(raw)) handle?.lineStart(Number(raw.index)); }],
    ["ink-line-end", (raw) => { if (isRecord(raw)) handle?.lineEnd(Number(raw.index)); }],
    ["ink-finish", () => handle?.finishNow()],
    ["ink-clear", clear],
  ];

  async function boot() {
    if (!doc.getElementById(STYLE_ID)) {
      const style = doc.createElement("style");
      style.id = STYLE_ID;
      style.textContent = STYLE;
      doc.head.appendChild(style);
    }
    g.zanvelInkLog = log;
    g.__lumFor = lum;
    g.__inkFor = (x: number, y: number, w: number, h: number) => (lum(x, y, w, h) > 0.55 ? "#15171C" : "#FFFFFF");
    win.addEventListener("error", onError);
    try {
      for (const src of INK_SCRIPTS) await loadScript(doc, src);
      const answer = await deps.fetchText("/ink/pieces.js");
      pieces = answer.ok ? await answer.text() : "";
      if (stopped) return;
      (g.zanvelStage as { attach?(): void } | undefined)?.attach?.();
      for (const [event, handler] of handlers) await deps.listen(event, (payload) => { if (!stopped) handler(payload); });
      if (!stopped) deps.emit("ink-ready", {});
    } catch (e) {
      log(e instanceof Error ? `Ink boot failed: ${e.message}` : "Ink boot failed");
    }
  }

  function unmount() {
    stopped = true;
    win.removeEventListener("error", onError);
    clear();
  }

  return { boot, unmount, get pieces() { return pieces; } };
}
