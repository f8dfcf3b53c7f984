// The sandbox document's script: owns the drawing workers and relays their messages to the
// engine's page, which alone may talk to it.
type Msg = { type?: string; wid?: number; msg?: unknown };

declare const __ZANVEL_LATE_CALLS__: string;

const workers = new Map<number, Worker>();
const reply = (m: unknown) => window.parent.postMessage(m, "*");

function open(wid: number) {
  try {
    const w = new Worker("sandbox-worker.js");
    // The chart and 3D calls' text goes first, parsed here once rather than by each worker's start.
    w.postMessage({ type: "calls", text: __ZANVEL_LATE_CALLS__ });
    w.onmessage = (e) => reply({ type: "from", wid, msg: e.data });
    w.onerror = (e) => {
      e.preventDefault();
      reply({ type: "error", wid, message: e.message || "unknown" });
    };
    workers.set(wid, w);
  } catch (e) {
    reply({ type: "error", wid, message: e instanceof Error ? e.message : String(e) });
  }
}

window.addEventListener("message", (e: MessageEvent) => {
  if (e.source !== window.parent || window.parent === window) return;
  const m = (e.data ?? {}) as Msg;
  if (typeof m.wid !== "number") return;
  if (m.type === "open") open(m.wid);
  else if (m.type === "to") workers.get(m.wid)?.postMessage(m.msg);
  else if (m.type === "kill") {
    workers.get(m.wid)?.terminate();
    workers.delete(m.wid);
    reply({ type: "killed", wid: m.wid });
  }
});

reply({ type: "hello" });
