// Screen-drawing pieces: run in front of every screen program, in the drawing scope.
const __U = typeof __canvasUnitPoints === "number" && __canvasUnitPoints > 0 && isFinite(__canvasUnitPoints) ? __canvasUnitPoints : 1;
const __pt = (v) => v / __U;
const INK = typeof __zanvelInk === "string" && /^#[0-9A-F]{6}$/.test(__zanvelInk) ? __zanvelInk : "#3380FF";
const __LIGHT = "#FFFFFF";
const __PILL_WORDS = "#FEFEFE";
const __PILL_BODY = "#000000";
const __SHADOW = "#1C1E24";
const __LINE = __pt(3.5);
const __GLOW = [0.65, __pt(12)];
const __SCREEN_PEN = { size: __LINE, taper: 0, glow: __GLOW };
const __PILL_TEXT = __pt(12);
const __BUTTON_TEXT = __pt(13);
const __pills = [];
const __marked = [];
const __boards = [];
const __photoPages = [];
var __cheered = false;

const __host = (name) => typeof globalThis[name] === "boolean" ? globalThis[name] : false;
const __pen = (role, o) => Object.assign({ tone: INK }, __SCREEN_PEN, role ? { role: role } : {}, o || {});
const __pillSize = (text, s) => ({ w: Math.round(String(text).length * s * 0.58 + s * 1.9), h: Math.round(s * 1.9) });
const __overlaps = (a, b) =>
  a[0] < b[0] + b[2] + 4 && b[0] < a[0] + a[2] + 4 && a[1] < b[1] + b[3] + 4 && b[1] < a[1] + a[3] + 4;
const __onCanvas = (b) => b[0] >= 4 && b[1] >= 4 && b[0] + b[2] <= W - 4 && b[1] + b[3] <= H - 4;
const __clampBox = (b) => [Math.max(4, Math.min(b[0], W - 4 - b[2])), Math.max(4, Math.min(b[1], H - 4 - b[3])), b[2], b[3]];
const __grow = (b, d) => [b[0] - d, b[1] - d, b[2] + 2 * d, b[3] + 2 * d];
const __busy = (b) => (typeof __busyFor === "function" ? Number(__busyFor(b[0], b[1], b[2], b[3])) || 0 : 0);
const __readInk = (b) => (typeof __inkFor === "function" ? __inkFor(b[0], b[1], b[2], b[3]) : "#FFFFFF");

// Where a paper piece may stand without covering a 3D figure.
const __clear = (b) => {
  if (typeof clearOfFigures !== "function") return b;
  const p = clearOfFigures(b[0], b[1], b[2], b[3]);
  return Array.isArray(p) ? [p[0], p[1], b[2], b[3]] : b;
};

const __roundRect = (x, y, w, h, r) => {
  const rr = Math.max(0, Math.min(r, Math.abs(w) / 2, Math.abs(h) / 2));
  const corners = [[x + w - rr, y + rr, -90], [x + w - rr, y + h - rr, 0], [x + rr, y + h - rr, 90], [x + rr, y + rr, 180]];
  const pts = [];
  for (const [cx, cy, a0] of corners) {
    for (let k = 0; k < 7; k++) {
      const a = ((a0 + k * 15) * Math.PI) / 180;
      pts.push([cx + Math.cos(a) * rr, cy + Math.sin(a) * rr]);
    }
  }
  return pts;
};

const __gel = (b, role) => {
  const r = 0.32 * b[3];
  const g = __grow(b, __pt(1));
  const layer = { outline: false, wash: false, role: role, together: true };
  poly(__roundRect(g[0], g[1], g[2], g[3], r + __pt(1)), Object.assign({ fill: INK, fillAlpha: 0.85 }, layer));
  poly(__roundRect(b[0], b[1], b[2], b[3], r), Object.assign({ fill: __PILL_BODY, fillAlpha: 1 }, layer));
};

const label = (x, y, words, o) => {
  o = o || {};
  const t = String(words == null ? "" : words).trim();
  if (!t) return null;
  const size = typeof o.size === "number" ? o.size : __PILL_TEXT;
  const ps = __pillSize(t, size);
  let box = __clampBox([o.anchor === "middle" ? x - ps.w / 2 : x, y, ps.w, ps.h]);
  box = __clear(box);
  if (__pills.some((p) => __overlaps(box, p))) {
    for (const k of [1, 2, 3, -1, -2, -3]) {
      const c = __clampBox([box[0], box[1] + k * (ps.h + __pt(4)), ps.w, ps.h]);
      if (!__pills.some((p) => __overlaps(c, p))) { box = c; break; }
    }
  }
  __pills.push(box);
  const role = o.role || "label";
  __gel(box, role);
  text(box[0] + box[2] / 2, box[1] + 0.68 * box[3], t, {
    anchor: "middle", style: "ui", weight: 600, tone: __PILL_WORDS, size: size,
    fit: [box[2] - size, box[3]], place: false, role: role,
  });
  return box;
};
const tag = (x, y, words) => label(x, y, words);

const __nameMark = (box, name, size) => {
  if (name == null || String(name).trim() === "") { __marked.push(box); return null; }
  const s = typeof size === "number" ? size : __PILL_TEXT;
  const ps = __pillSize(String(name).trim(), s);
  const g = __pt(5);
  const [bx, by, bw, bh] = box;
  const cy = by + bh / 2 - ps.h / 2;
  const far = 3 * g + ps.h;
  const spots = [
    [bx, by - g - ps.h], [bx, by + bh + g], [bx + bw + g, cy], [bx - g - ps.w, cy],
    [bx + bw - ps.w, by - g - ps.h], [bx + bw - ps.w, by + bh + g],
    [bx + bw + g, by - g - ps.h], [bx + bw + g, by + bh + g], [bx - g - ps.w, by - g - ps.h], [bx - g - ps.w, by + bh + g],
    [bx, by - 2 * ps.h - 2 * g], [bx, by + bh + ps.h + 2 * g],
    [bx, by - far - ps.h], [bx, by + bh + far], [bx + bw + far, cy], [bx - far - ps.w, cy],
  ];
  const FAR_FROM = 12;
  let best = null;
  spots.forEach((p, k) => {
    const c = [p[0], p[1], ps.w, ps.h];
    const free = __onCanvas(c) && !__pills.some((q) => __overlaps(c, q)) && !__marked.some((m) => m !== box && __overlaps(c, m));
    if (!free) return;
    const cost = __busy(c) + 0.004 * k + (k >= FAR_FROM ? 0.02 : 0);
    if (!best || cost < best.cost) best = { c: c, cost: cost };
  });
  __marked.push(box);
  const at = best ? best.c : __clampBox([spots[0][0], spots[0][1], ps.w, ps.h]);
  return label(at[0], at[1], name, { size: s });
};

const __frameRadius = (b, o) => {
  let r;
  if (o && typeof o.r === "number") r = o.r + __pt(3);
  else if (b[2] > 2.5 * b[3] && b[3] < __pt(60)) r = b[3] / 2;
  else r = __pt(8);
  return Math.max(0, Math.min(r, b[2] / 2, b[3] / 2));
};

const __ringRadius = (b) => {
  const s = Math.min(b[2], b[3]);
  const l = Math.max(b[2], b[3]);
  if (s <= __pt(56)) return s / 2;
  if (l <= __pt(120) && l < 1.4 * s) return s / 2;
  return Math.max(__pt(8), Math.min(__pt(18), 0.12 * s));
};

const __action = (x, y, role, payload, extra) =>
  dot(x, y, 0.1, Object.assign({ tone: "#FFFFFF", fill: "#FFFFFF", fillAlpha: 0, outline: false, role: role, payload: payload }, extra || {}));

const point = (x, y, name) => {
  const r = __pt(12);
  const c = circle(x, y, r, __pen("point", { wobble: 0.4, label: name }));
  dot(x, y, __pt(3), { tone: INK, fill: INK, role: "point" });
  __nameMark([x - r, y - r, 2 * r, 2 * r], name);
  return c;
};

const __control = (role) => function (x, y, a, b, c) {
  const isBox = typeof b === "number";
  const box = isBox ? [x, y, a, b] : [x - (typeof a === "number" ? a : 22), y - (typeof a === "number" ? a : 22), 2 * (typeof a === "number" ? a : 22), 2 * (typeof a === "number" ? a : 22)];
  const name = isBox ? c : b;
  if (__host("__hostDrawsPointers")) {
    const ring = isBox ? Math.min(a, b) / 2 + 6 : box[2] / 2;
    return __action(x, y, role, undefined, { ring: ring, box: box, label: name });
  }
  let m;
  if (isBox) {
    const g = __grow(box, __pt(4));
    m = poly(__roundRect(g[0], g[1], g[2], g[3], g[3] / 2), __pen(role, { dash: __pt(8), dashGap: __pt(5), smooth: false, wobble: 0, label: name }));
  } else {
    m = circle(x, y, box[2] / 2, __pen(role, { label: name }));
  }
  __nameMark(box, name);
  return m;
};
const target = __control("target");
const hover = __control("hover");

const frame = (x, y, w, h, name, o) => {
  const g = __grow([x, y, w, h], __pt(3));
  const r = __frameRadius(g, o);
  const pts = __roundRect(g[0], g[1], g[2], g[3], r);
  const marquee = __host("__hostDrawsMarquee") ? { marquee: [g[0], g[1], g[2], g[3], r] } : {};
  poly(pts, Object.assign({ fill: INK, fillAlpha: 0.07, outline: false, wash: false, role: "frame" }, marquee));
  const m = poly(pts, __pen("frame", Object.assign({ dash: __pt(8), dashGap: __pt(5), smooth: false, wobble: 0, label: name }, marquee)));
  __nameMark(g, name);
  return m;
};

const ring = (x, y, w, h, name, o) => {
  const g = __grow([x, y, w, h], __pt(4));
  const r = o && typeof o.r === "number" ? o.r + __pt(4) : __ringRadius(g);
  const pts = __roundRect(g[0], g[1], g[2], g[3], r);
  const m = line(pts.concat([pts[0], pts[1]]), __pen("ring", { bow: "pen", label: name }));
  __nameMark(g, name);
  return m;
};

const __middleOf = (pts) => {
  let total = 0;
  for (let i = 1; i < pts.length; i++) total += dist(pts[i - 1], pts[i]);
  let run = 0;
  for (let i = 1; i < pts.length; i++) {
    const d = dist(pts[i - 1], pts[i]);
    if (run + d >= total / 2 && d > 0) return along(pts[i - 1], pts[i], (total / 2 - run) / d);
    run += d;
  }
  return pts[0];
};

const ink = (pts, o) => {
  o = Object.assign({}, o || {});
  const asArrow = !!o.arrow, smooth = !!o.curve, name = o.label;
  delete o.arrow; delete o.curve; delete o.label;
  let m;
  if (asArrow) m = arrow(pts, __pen(null, Object.assign({ head: __pt(16), headAngle: Math.PI / 7 }, o)));
  else if (smooth) m = curve(pts, __pen(null, Object.assign({ label: name }, o)));
  else m = line(pts, __pen(null, Object.assign({ label: name }, o)));
  if (Array.isArray(pts) && pts.length) {
    const p = __middleOf(pts);
    __nameMark([p[0], p[1], 0, 0], name);
  }
  return m;
};
const inkCircle = (x, y, r, o) => circle(x, y, r, __pen(null, o));
const connect = (a, b, o) => ink([a, b], Object.assign({ arrow: true, bend: 0.2, role: "connect" }, o || {}));

const trace = (pts, o) => {
  o = o || {};
  const f = o.fill === true ? { fill: INK, fillAlpha: 0.18, wash: false } : typeof o.fill === "string" ? { fill: o.fill } : {};
  const shape = o.straight ? { smooth: false, bow: "pen", jitter: 2, wobble: 1 } : { smooth: true };
  const m = poly(pts, __pen("trace", Object.assign({ close: true, label: o.label }, shape, f)));
  const xs = pts.map((p) => p[0]), ys = pts.map((p) => p[1]);
  const x0 = Math.min.apply(null, xs), y0 = Math.min.apply(null, ys);
  __nameMark([x0, y0, Math.max.apply(null, xs) - x0, Math.max.apply(null, ys) - y0], o.label);
  return m;
};

const underline = (x, y, w, o) =>
  line([[x, y + __pt(3)], [x + w, y + __pt(3)]], __pen("underline", Object.assign({ size: __pt(3), smooth: false, wobble: 0.3 }, o || {})));
const strike = (x, y, w) => line([[x - 2, y], [x + w + 2, y]], __pen("strike", { size: __pt(3), smooth: false }));
const check = (x, y, s) => {
  s = typeof s === "number" ? s : __pt(12);
  return line([[x - 0.6 * s, y], [x - 0.15 * s, y + 0.5 * s], [x + 0.7 * s, y - 0.6 * s]], __pen("check", { smooth: false }));
};
const cross = (x, y, s) => {
  s = typeof s === "number" ? s : __pt(10);
  const h = s / 2;
  line([[x - h, y - h], [x + h, y + h]], __pen("cross", { smooth: false }));
  return line([[x + h, y - h], [x - h, y + h]], __pen("cross", { smooth: false }));
};

const scroll = (x, y, dir, name) => {
  const up = dir === "up";
  const a = __pt(22);
  const sign = up ? -1 : 1;
  const m = arrow([[x, y - sign * a], [x, y + sign * a]], __pen("scroll", { head: __pt(10), headAngle: Math.PI / 7 }));
  const cy = y - sign * 0.45 * a;
  const c = __pt(3.5);
  line([[x - c, cy - sign * c], [x, cy], [x + c, cy - sign * c]], __pen("scroll", { smooth: false }));
  __nameMark([x - __pt(5), y - a, __pt(10), 2 * a], name || (up ? "scroll up" : "scroll down"));
  return m;
};

const num = (x, y, n, o) => {
  const r = o && typeof o.r === "number" ? o.r : __pt(9);
  for (const b of __boards) {
    const a = b.inner;
    if (x - r < a[0] && a[0] - x <= r + __pt(2) && y >= a[1] - r && y <= a[1] + a[3] + __pt(48)) x = a[0] + r;
  }
  const box = [x - r, y - r, 2 * r, 2 * r];
  __pills.push(box);
  __gel(box, "num");
  const words = String(n);
  const size = 1.15 * r;
  const dx = /^1+$/.test(words) ? 0.032 * size : 0;
  return text(x + dx, y + 0.355 * size + __pt(0.8), words, {
    size: size, weight: 700, style: "ui", tone: __PILL_WORDS, anchor: "middle", role: "num", place: false,
  });
};

const cheer = (x, y, face) => {
  if (__cheered) return null;
  __cheered = true;
  return label(x, y, face == null ? "(^_^)v" : face, { role: "cheer" });
};

const write = (x, y, words, o) => {
  o = o || {};
  const size = typeof o.size === "number" ? o.size : 24;
  const t = String(words);
  const tone = o.tone != null ? o.tone : __readInk([x, y - size, t.length * size * 0.5, 1.25 * size]);
  return text(x, y, t, Object.assign({}, o, { style: "hand", size: size, tone: tone }));
};
const sticky = (x, y, words) => write(x + 6, y + 26, words);

const spotlight = (x, y, w, h, o) => {
  const hasBox = typeof x === "number";
  if (!hasBox) o = x;
  o = o || {};
  const f = (v) => (Math.round(v * 10) / 10).toFixed(1);
  let d = "M0,0 L" + W + ",0 L" + W + "," + H + " L0," + H + " Z";
  let opening = null;
  if (hasBox) {
    opening = __grow([x, y, w, h], typeof o.pad === "number" ? o.pad : 10);
    const pts = __roundRect(opening[0], opening[1], opening[2], opening[3], typeof o.r === "number" ? o.r : 14).reverse();
    d += " M" + pts.map((p) => f(p[0]) + "," + f(p[1])).join(" L") + " Z";
  }
  path(d, { fill: "#0B0D11", fillAlpha: typeof o.alpha === "number" ? o.alpha : 0.84, outline: false, wash: false, role: "stage" });
  return opening;
};

const typeText = (x, y, words) => __action(x, y, "type", String(words));
const copyText = (words) => __action(2, 2, "copy", String(words));
const openPage = (url) => __action(4, 2, "open", String(url));
const handOff = (o) => __action(6, 2, "handoff", JSON.stringify(o && typeof o === "object" ? o : { task: String(o) }));
const tourJob = (o) => __action(6, 2, "tourjob", JSON.stringify(o && typeof o === "object" ? o : { title: String(o) }));
const tuckJobs = () => __action(6, 2, "tourtuck", "tuck");
const showNotch = (o) => __action(6, 2, "tournotch", o && o.apps ? "apps" : "notch");
const fadeAway = () => __action(6, 2, "tourfade", "fade");
const pillsOff = () => __action(6, 2, "pillsetting", "off");
const pillsOn = () => __action(6, 2, "pillsetting", "on");
const sfx = (name) => __action(8, 2, "sfx", String(name));

const nextQuestions = (list) => {
  const out = [];
  for (const e of Array.isArray(list) ? list : []) {
    const q = Array.isArray(e) ? { text: e[0], plan: e[1] } : e && typeof e === "object" ? { text: e.text, plan: e.plan != null ? e.plan : e.ask } : { text: e };
    if (q.text != null && String(q.text) !== "") out.push({ text: String(q.text), plan: q.plan });
  }
  return __action(6, 2, "tourasks", JSON.stringify(out));
};

const askNext = (list) => {
  const out = [];
  for (const e of Array.isArray(list) ? list : []) {
    let q;
    if (Array.isArray(e)) q = { text: e[0], ask: e[1] != null ? e[1] : e[0], job: e[2] === "job" };
    else if (e && typeof e === "object") q = { text: e.text, ask: e.ask != null ? e.ask : e.task != null ? e.task : e.text, job: e.job === true || e.task != null };
    else q = { text: e, ask: e, job: false };
    if (q.text == null || String(q.text) === "") continue;
    out.push({ text: String(q.text), ask: String(q.ask), job: q.job });
    if (out.length === 3) break;
  }
  return __action(6, 2, "asknext", JSON.stringify(out));
};

const lessonTitle = () => undefined;
const plan = () => undefined;
const task = () => undefined;
const waitForUser = () => undefined;
const onScreen = () => undefined;

const __BUTTON_KINDS = [["open", "open"], ["copy", "copy"], ["ask", "ask"], ["handOff", "handoff"], ["card", "card"]];
const button = (a, b, c, d) => {
  const anchored = typeof a !== "number";
  const words = String((anchored ? b : c) == null ? "" : anchored ? b : c).trim();
  const action = anchored ? c : d;
  if (!words || !action || typeof action !== "object") return null;
  const found = __BUTTON_KINDS.find((k) => action[k[0]] !== undefined);
  if (!found) return null;
  const ps = __pillSize(words, __BUTTON_TEXT);
  const bw = Math.round(ps.w + 1.6 * __BUTTON_TEXT);
  const bh = Math.round(1.25 * ps.h);
  let box;
  if (anchored) {
    const an = Array.isArray(a) ? a : a && a.box;
    if (!Array.isArray(an)) return null;
    box = __clampBox([an[0] + an[2] / 2 - bw / 2, an[1] + an[3] - bh / 2, bw, bh]);
  } else {
    box = __clampBox([a, b, bw, bh]);
    const hits = (q) => __inkBoxes().some((k) => __overlaps(q, k)) || __pills.some((k) => __overlaps(q, k));
    if (hits(box)) {
      const dy = bh + __pt(6), dx = bw / 2 + __pt(6);
      let best = null;
      for (let k = 1; k <= 8; k++) {
        for (const [sx, sy] of [[0, 1], [0, -1], [1, 0], [-1, 0], [1, 1], [-1, 1]]) {
          const q = [box[0] + sx * k * dx, box[1] + sy * k * dy, bw, bh];
          if (!__onCanvas(q) || hits(q)) continue;
          const dd = Math.hypot(q[0] - a, q[1] - b);
          if (!best || dd < best.d) best = { q: q, d: dd };
        }
      }
      if (best) box = best.q;
    }
  }
  __pills.push(box);
  const kind = found[1];
  __action(box[0], box[1], "button", JSON.stringify({ text: words, kind: kind, value: action[found[0]] }), { box: box });
  if (!__host("__hostDrawsButtons")) {
    __gel(box, "button");
    text(box[0] + box[2] / 2, box[1] + 0.66 * box[3], kind === "open" ? words + "  \u2197" : words, {
      style: "ui", weight: 600, size: __BUTTON_TEXT, tone: __PILL_WORDS, anchor: "middle", place: false, role: "button",
    });
  }
  return box;
};

// Paper: card windows, photos, credits and ready-made cards.
const __PAPER = { butter: "#FFE27A", mint: "#BFEFCF", peach: "#FFD0BC", lilac: "#D9D1FB", sky: "#CFE6FF" };
const __mixHex = (a, b, t) => {
  const ch = (h, i) => parseInt(h.slice(i, i + 2), 16);
  let out = "#";
  for (const i of [1, 3, 5]) out += Math.round(ch(a, i) + (ch(b, i) - ch(a, i)) * t).toString(16).padStart(2, "0");
  return out.toUpperCase();
};
const __PAPER_TONES = {
  "#3380FF": { card: "#EFF2F6", news: "#E8ECF1", print: "#E9EEF4" },
  "#FF4C4C": { card: "#F9EFEA", news: "#F2E7E2", print: "#F5E9E4" },
  "#D4A017": { card: "#FAF5EA", news: "#F3EEE4", print: "#F4EEDF" },
  "#26C281": { card: "#EFF4EB", news: "#E7EEE3", print: "#E9F1E5" },
};
const __tones = __PAPER_TONES[INK] || {
  card: __mixHex("#FAF5EA", INK, 0.05), news: __mixHex("#F3EEE4", INK, 0.05), print: __mixHex("#F4EEDF", INK, 0.05),
};
const __TAPE = { "#3380FF": "#A2C7FF", "#FF4C4C": "#FFB8B0", "#D4A017": "#FFDF8A", "#26C281": "#C9F0CF" }[INK] || __mixHex(INK, "#FFFFFF", 0.55);
const __WASH = { "#D4A017": ["#FEEA3D", 0.12], "#3380FF": ["#0F7FFF", 0.08], "#FF4C4C": ["#FF5A4C", 0.08], "#26C281": ["#26C281", 0.1] }[INK] || [INK, 0.09];
const __HEADER = __pt(28);
const __PAD = __pt(24);
const __RADIUS = __pt(10);
const __fill = (o) => Object.assign({ outline: false, wash: false, role: "paper" }, o);
const __oneSpace = (t) => String(t == null ? "" : t).replace(/\s+/g, " ").trim();

// A rounded box whose bottom corners may stay square.
const __topRounded = (x, y, w, h, r) => {
  const pts = __roundRect(x, y, w, h, r);
  return pts.slice(0, 7).concat([[x + w, y + h], [x, y + h]], pts.slice(21));
};

const __win = (x, y, w, h, o) => {
  o = o || {};
  let wx = x - __PAD, wy = y - __PAD - __HEADER;
  const ww = w + 2 * __PAD, wh = h + 2 * __PAD + __HEADER;
  wx = Math.max(2, wx);
  wy = Math.max(2, wy);
  if (o.footer) __boards.push({ inner: [x, y, w, h] });
  const title = __oneSpace(o.title).slice(0, 60);
  const board = o.board === "dots" || o.board === "grid" || o.board === "plain" ? o.board : o.grid === false ? "plain" : "grid";
  const bg = o.bg || __tones.card;
  if (__host("__hostDrawsWindows")) {
    return __window(wx, wy, ww, wh, {
      header: __HEADER, pad: __PAD, inner: [x, y, w, h], title: title, board: board, bg: bg, tint: __WASH[0], tintAlpha: __WASH[1], role: "paper",
    });
  }
  const t = { together: true };
  poly(__roundRect(wx, wy + __pt(8), ww, wh, __RADIUS), __fill(Object.assign({ fill: __SHADOW, fillAlpha: 0.1 }, t)));
  const f = __grow([wx, wy, ww, wh], __pt(1));
  poly(__roundRect(f[0], f[1], f[2], f[3], __pt(11)), __fill(Object.assign({ fill: "#2A2A2C", fillAlpha: 0.5 }, t)));
  const boardMark = poly(__roundRect(wx, wy, ww, wh, __RADIUS), __fill(Object.assign({ fill: bg, fillAlpha: 1 }, t)));
  poly(__topRounded(wx, wy, ww, __HEADER, __RADIUS), __fill(Object.assign({ fill: "#E3E2E4" }, t)));
  poly(__topRounded(wx, wy, ww, __HEADER, __RADIUS), __fill(Object.assign({ fill: __WASH[0], fillAlpha: __WASH[1] }, t)));
  rect(wx, wy + __HEADER - __pt(0.5), ww, __pt(0.5), __fill(Object.assign({ fill: "#000000", fillAlpha: 0.1 }, t)));
  dot(wx + __pt(16), wy + __HEADER / 2, __pt(3), { tone: "#FF736A", fill: "#FF736A", role: "paper", together: true });
  dot(wx + __pt(36), wy + __HEADER / 2, __pt(3), { tone: "#19C332", fill: "#19C332", role: "paper", together: true });
  if (title) {
    text(wx + ww / 2, wy + __HEADER / 2 + __pt(4.5), title.toLowerCase(), {
      anchor: "middle", style: "ui", weight: 600, size: __pt(13), tone: "grey", fit: [ww - __pt(150), __HEADER], knockout: false, role: "paper", place: false,
    });
  }
  return boardMark;
};

if (__host("__hostDrawsWindows")) {
  __card3d = (x, y, w, h, o) => __win(x, y, w, h, { title: o && o.title, board: (o && o.board) || "plain", footer: true });
}

const paper = (x, y, w, h, o) => {
  o = o || {};
  const b = __clear([x, y, w, h]);
  [x, y] = b;
  const heading = __oneSpace(o.heading);
  const subtitle = __oneSpace(o.subtitle);
  const title = o.title != null ? __oneSpace(o.title) : heading && heading.split(" ").length <= 5 ? heading : "";
  __win(x, y, w, h, { title: title, footer: true, board: o.board, grid: o.grid });
  let top = y;
  if (heading) {
    text(x, y + 20, heading, { style: "title", size: 26, tone: "ink", place: false, fit: [w, 34] });
    top = y + 20 + 7.8;
  }
  if (subtitle) {
    const base = heading ? y + 50 : y + 14;
    text(x, base, subtitle, { size: 18, tone: "grey", place: false, fit: [w, 24] });
    top = base + 5.4;
  }
  if (heading || subtitle) top += 32;
  return { x: x, y: top, w: w, h: Math.max(40, y + h - top) };
};

const receipt = (x, y, title, items, o) => {
  o = o || {};
  const list = Array.isArray(items) ? items : [];
  const w = typeof o.w === "number" ? o.w : 240;
  const h = 48 + 30 * list.length;
  [x, y] = __clear([x, y, w, h]);
  __win(x, y, w, h, { board: o.board || "plain", title: o.title });
  text(x, y + 24, String(title == null ? "" : title), { style: "title", size: 20, tone: "ink", fit: [w, 28] });
  list.forEach((item, i) => text(x, y + 54 + 30 * i, i + 1 + ". " + item, { style: "hand", size: 19, tone: "ink", fit: [w, 30] }));
  return { x: x, y: y, w: w, h: h };
};

const clipping = (x, y, w, title, body, source, o) => {
  o = o || {};
  const h = typeof o.h === "number" ? o.h : 130;
  [x, y] = __clear([x, y, w, h]);
  __win(x, y, w, h, { board: o.board || "plain", title: source || o.title });
  text(x, y + 24, String(title == null ? "" : title), { style: "title", size: 20, tone: "ink", fit: [w, 28] });
  text(x, y + 52, String(body == null ? "" : body), { style: "body", size: 17, tone: "grey", fit: [w, h - 56], baseline: "alphabetic" });
  return { x: x, y: y, w: w, h: h };
};

const __turnAbout = (p, c, deg) => rotate(p, c, (deg * Math.PI) / 180);

const __tape = (cx, cy, w, h, deg) => {
  const zig = (x0, inward) => {
    const pts = [];
    for (let i = 0; i < 5; i++) pts.push([x0 + (i % 2 ? inward : 0), cy - h / 2 + (h * i) / 4]);
    return pts;
  };
  const left = zig(cx - w / 2, 2.5);
  const right = zig(cx + w / 2, -2.5).reverse();
  const pts = left.concat(right).map((p) => __turnAbout(p, [cx, cy], deg));
  return poly(pts, __fill({ fill: __TAPE, fillAlpha: 0.8 }));
};

const photo = (x, y, w, h, query, caption, o) => {
  o = o || {};
  const sub = __oneSpace(o.subtitle);
  const cap = __oneSpace(caption);
  const strip = Math.max(0.24 * w, __pt(34));
  const capSize = Math.max(18, Math.min(30, strip * 0.42));
  const subSize = Math.round(Math.max(16, 0.74 * capSize));
  const capOff = strip * (sub ? 0.5 : 0.62);
  const subOff = cap ? capOff + capSize * 0.3 + 5 + subSize * 0.75 : strip * 0.62;
  const bottom = sub ? subOff + subSize * 0.3 + 0.2 * strip : strip;
  const border = Math.max(__pt(7), 0.055 * w);
  const tilt = typeof o.tilt === "number" ? o.tilt : -2;
  let print = [x - border, y - border, w + 2 * border, h + border + bottom];
  const moved = __clear(print);
  x += moved[0] - print[0];
  y += moved[1] - print[1];
  print = moved;
  const c = [print[0] + print[2] / 2, print[1] + print[3] / 2];
  const turned = (pts) => pts.map((p) => __turnAbout(p, c, tilt));
  const corners = (b) => [[b[0], b[1]], [b[0] + b[2], b[1]], [b[0] + b[2], b[1] + b[3]], [b[0], b[1] + b[3]]];
  poly(turned(corners([print[0] + __pt(1.5), print[1] + __pt(4), print[2], print[3]])), __fill({ fill: __SHADOW, fillAlpha: 0.2, together: true }));
  poly(turned(corners(print)), __fill({ fill: __tones.print, together: true }));
  const words = __oneSpace(query) || cap;
  const page = typeof o.from === "string" && /^https?:\/\//i.test(o.from) && __photoPages.indexOf(o.from) < 0 ? o.from : null;
  if (page) __photoPages.push(page);
  let q = page ? "page: " + page + " :: " + words : o.web ? "web: " + words : words;
  if (o.noPeople) q = "nopeople: " + q;
  const pc = __turnAbout([x + w / 2, y + h / 2], c, tilt);
  image(pc[0] - w / 2, pc[1] - h / 2, w, h, { query: q, r: __pt(1), rot: tilt, role: "photo" });
  const tw = Math.min(0.42 * w, __pt(80));
  const tp = __turnAbout([c[0], print[1] - 0.05 * __pt(18)], c, tilt);
  __tape(tp[0], tp[1], tw, __pt(18), tilt + 3);
  if (cap) {
    const p = __turnAbout([x + w / 2, y + h + capOff], c, tilt);
    text(p[0], p[1], cap, { style: "hand", size: capSize, tone: "ink", anchor: "middle", fit: [w, 0.8 * strip], rot: tilt, place: false, role: "photo" });
  }
  if (sub) {
    const p = __turnAbout([x + w / 2, y + h + subOff], c, tilt);
    text(p[0], p[1], sub, { style: "hand", size: subSize, tone: "grey", anchor: "middle", fit: [0.94 * w, 2 * subSize], rot: tilt, place: false, role: "photo" });
  }
  return { box: print };
};

const tie = (from, to, o) => {
  const b = to && Array.isArray(to.box) ? to.box : to;
  if (!Array.isArray(from) || !Array.isArray(b) || b.length < 4 || !b.slice(0, 4).every((v) => typeof v === "number" && isFinite(v))) return null;
  const g = __grow(b, __pt(6));
  const c = [b[0] + b[2] / 2, b[1] + b[3] / 2];
  const dx = from[0] - c[0], dy = from[1] - c[1];
  if (dx === 0 && dy === 0) return null;
  if (from[0] > g[0] && from[0] < g[0] + g[2] && from[1] > g[1] && from[1] < g[1] + g[3]) return null;
  const fx = dx !== 0 ? g[2] / 2 / Math.abs(dx) : Infinity;
  const fy = dy !== 0 ? g[3] / 2 / Math.abs(dy) : Infinity;
  const f = Math.min(fx, fy);
  const end = [c[0] + dx * f, c[1] + dy * f];
  return ink([from, end], Object.assign(
    { arrow: true, bend: __pt(22), size: __pt(2.5), taper: 1, glow: undefined, head: __pt(8), headAngle: 0.5 },
    o || {},
    { role: "tie", tieTo: [b[0], b[1], b[2], b[3], __pt(6), __pt(8)] },
  ));
};

const __siteName = (domain) =>
  String(domain == null ? "" : domain).toLowerCase().trim().replace(/^[a-z][a-z0-9+.-]*:\/\//, "").replace(/[/?#].*$/, "").replace(/^www\./, "");

const source = (x, y, domain, words, o) => {
  o = o || {};
  const size = typeof o.size === "number" ? o.size : 15;
  const icon = Math.round(0.95 * size);
  const gap = Math.round(0.4 * size);
  const site = __siteName(domain);
  let wx = x;
  if (site) {
    image(x, y - 0.82 * size, icon, icon, { query: "favicon: " + site, r: __pt(2), role: "source" });
    wx = x + icon + gap;
  }
  return text(wx, y, String(words == null ? "" : words), Object.assign({ tone: "grey", size: size }, o, { place: false }));
};

const __boardFor = (x, y) => {
  let hit = null;
  for (const b of __boards) {
    const a = b.inner;
    if (x >= a[0] - __pt(30) && x <= a[0] + a[2] && y >= a[1] && y <= a[1] + a[3] + __pt(48)) hit = b;
  }
  if (hit) return hit;
  let best = null;
  for (const b of __boards) {
    const a = b.inner;
    const ddx = Math.max(a[0] - x, 0, x - (a[0] + a[2]));
    const ddy = Math.max(a[1] - y, 0, y - (a[1] + a[3]));
    const d = Math.hypot(ddx, ddy);
    if (!best || d < best.d) best = { b: b, d: d };
  }
  return best ? best.b : null;
};

const sources = (x, y, list, o) => {
  o = o || {};
  const size = typeof o.size === "number" ? o.size : 13;
  const icon = Math.round(0.95 * size), gap = Math.round(0.35 * size), space = Math.round(1.2 * size);
  const wordW = (t) => t.length * size * 0.42;
  const sites = [];
  for (const e of Array.isArray(list) ? list : []) {
    const domain = Array.isArray(e) ? e[0] : e && typeof e === "object" ? e.domain : e;
    const site = __siteName(domain);
    if (!site || sites.some((s) => s.site === site)) continue;
    const name = Array.isArray(e) ? e[1] : e && typeof e === "object" ? e.name : undefined;
    sites.push({ site: site, name: name == null || String(name).trim() === "" ? site : String(name) });
  }
  if (!sites.length) return null;
  const board = __boardFor(x, y);
  if (!board && __host("__hideLoneSources")) return null;
  const rowGap = 1.6 * size;
  const layout = (x0, wrap) => {
    const items = [{ t: "Sources", x: x0, row: 0 }];
    let cx = x0 + wordW("Sources") + space, row = 0;
    for (const s of sites) {
      const wdt = icon + gap + wordW(s.name);
      if (wrap && cx + wdt > x0 + wrap && cx > x0) { row++; cx = x0; }
      items.push({ site: s.site, t: s.name, x: cx, row: row });
      cx += wdt + space;
    }
    return { items: items, rows: row + 1, width: Math.max.apply(null, items.map((i) => i.x + (i.site ? icon + gap : 0) + wordW(i.t))) - x0 };
  };
  let x0, base, wrap, extra;
  if (board) {
    const a = board.inner;
    x0 = a[0];
    base = a[1] + a[3] + __PAD + 0.7 * size;
    wrap = a[2];
    extra = { onWindow: [a[0], a[1]], sourceLine: base, sourceSize: size };
  } else {
    wrap = typeof o.maxWidth === "number" ? o.maxWidth : 0;
    const padX = 0.9 * size, padY = 0.6 * size;
    const l = layout(0, wrap);
    const plate = __clampBox([x - padX, y - size - padY, l.width + 2 * padX, (l.rows - 1) * rowGap + size * 1.3 + 2 * padY]);
    poly(__roundRect(plate[0], plate[1] + __pt(1), plate[2], plate[3], __pt(8)), __fill({ fill: __SHADOW, fillAlpha: 0.08, role: "source", together: true }));
    poly(__roundRect(plate[0], plate[1], plate[2], plate[3], __pt(8)), __fill({ fill: __tones.card, sourcePlate: true, together: true }));
    x0 = plate[0] + padX;
    base = plate[1] + padY + size;
    extra = {};
  }
  let last = null;
  for (const it of layout(x0, wrap).items) {
    const by = base + it.row * rowGap;
    let tx = it.x;
    if (it.site) {
      image(it.x, by - 0.82 * size, icon, icon, Object.assign({ query: "favicon: " + it.site, r: __pt(2), role: "source" }, extra));
      tx = it.x + icon + gap;
    }
    last = text(tx, by, it.t, Object.assign({ tone: "grey", size: size, place: false, role: "source" }, extra));
  }
  return last;
};

const legend = (x, y, items, o) => {
  o = o || {};
  const size = typeof o.size === "number" ? o.size : 15;
  const r = Math.max(3, 0.3 * size);
  const gap = Math.round(0.45 * size), space = Math.round(1.3 * size);
  let cx = x;
  let drew = false;
  for (const e of Array.isArray(items) ? items : []) {
    const c = Array.isArray(e) ? e[0] : e && e.tone;
    const words = Array.isArray(e) ? e[1] : e && e.label;
    if (words == null || String(words) === "") continue;
    if (drew) cx += space;
    dot(cx + r, y - 0.3 * size, r, { fill: c || "grey", tone: c || "grey", role: "key" });
    text(cx + 2 * r + gap, y, String(words), { tone: "grey", size: size, place: false });
    cx += 2 * r + gap + String(words).length * size * 0.42;
    drew = true;
  }
  return cx - x;
};

const __iconPen = { tone: "ink", size: 2.4, smooth: false, role: "paper" };
const __star = (cx, cy, points, ro, ri) => {
  const pts = [];
  for (let i = 0; i < points * 2; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / points;
    const r = i % 2 ? ri : ro;
    pts.push([cx + Math.cos(a) * r, cy + Math.sin(a) * r]);
  }
  return pts;
};
const __ICONS = {
  search: (cx, cy, s) => {
    circle(cx - 0.08 * s, cy - 0.08 * s, 0.3 * s, __iconPen);
    line([[cx + 0.14 * s, cy + 0.14 * s], [cx + 0.42 * s, cy + 0.42 * s]], Object.assign({}, __iconPen, { size: 3.2 }));
  },
  reviews: (cx, cy, s) => {
    poly(__star(cx - 0.25 * s, cy - 0.22 * s, 5, 0.16 * s, 0.072 * s), Object.assign({}, __iconPen, { fill: "sun" }));
    poly(__star(cx + 0.05 * s, cy - 0.3 * s, 5, 0.13 * s, 0.0585 * s), Object.assign({}, __iconPen, { fill: "sun" }));
    __ICONS.search(cx + 0.1 * s, cy + 0.12 * s, 0.7 * s);
  },
  page: (cx, cy, s) => {
    rect(cx - 0.32 * s, cy - 0.42 * s, 0.64 * s, 0.84 * s, Object.assign({}, __iconPen, { fill: "white" }));
    line([[cx - 0.32 * s, cy - 0.28 * s], [cx + 0.32 * s, cy - 0.28 * s]], __iconPen);
    rect(cx - 0.22 * s, cy - 0.18 * s, 0.44 * s, 0.24 * s, Object.assign({}, __iconPen, { fill: "sky" }));
    line([[cx - 0.22 * s, cy + 0.16 * s], [cx + 0.22 * s, cy + 0.16 * s]], Object.assign({}, __iconPen, { tone: "grey" }));
    line([[cx - 0.22 * s, cy + 0.28 * s], [cx + 0.1 * s, cy + 0.28 * s]], Object.assign({}, __iconPen, { tone: "grey" }));
  },
  people: (cx, cy, s) => {
    for (const [dx, k] of [[-0.18, 1], [0.2, 0.85]]) {
      const px = cx + dx * s;
      circle(px, cy - 0.14 * s * k, 0.13 * s * k, Object.assign({}, __iconPen, { fill: "peach" }));
      curve([[px - 0.22 * s * k, cy + 0.34 * s], [px, cy + 0.06 * s], [px + 0.22 * s * k, cy + 0.34 * s]], __iconPen);
    }
  },
  mail: (cx, cy, s) => {
    rect(cx - 0.4 * s, cy - 0.26 * s, 0.8 * s, 0.52 * s, Object.assign({}, __iconPen, { fill: "white" }));
    line([[cx - 0.4 * s, cy - 0.26 * s], [cx, cy + 0.04 * s], [cx + 0.4 * s, cy - 0.26 * s]], __iconPen);
    arrow([[cx + 0.16 * s, cy + 0.4 * s], [cx + 0.46 * s, cy + 0.4 * s]], Object.assign({}, __iconPen, { head: 5 }));
  },
  chart: (cx, cy, s) => {
    line([[cx - 0.4 * s, cy - 0.4 * s], [cx - 0.4 * s, cy + 0.36 * s], [cx + 0.42 * s, cy + 0.36 * s]], __iconPen);
    [["sky", 0.22], ["mint", 0.42], ["leaf", 0.66]].forEach(([c, k], i) => {
      rect(cx - 0.28 * s + i * 0.24 * s, cy + 0.36 * s - k * s, 0.16 * s, k * s, Object.assign({}, __iconPen, { fill: c }));
    });
  },
  list: (cx, cy, s) => {
    for (let i = 0; i < 3; i++) {
      const y0 = cy - 0.34 * s + i * 0.28 * s;
      rect(cx - 0.4 * s, y0, 0.16 * s, 0.16 * s, __iconPen);
      line([[cx - 0.14 * s, y0 + 0.08 * s], [cx + 0.4 * s, y0 + 0.08 * s]], Object.assign({}, __iconPen, { tone: "grey" }));
    }
    line([[cx - 0.38 * s, cy - 0.27 * s], [cx - 0.33 * s, cy - 0.21 * s], [cx - 0.22 * s, cy - 0.38 * s]], Object.assign({}, __iconPen, { tone: "leaf" }));
  },
  map: (cx, cy, s) => {
    const r = 0.26 * s;
    const pts = [];
    for (let i = 0; i <= 12; i++) {
      const a = Math.PI * (0.8 + (1.4 * i) / 12);
      pts.push([cx + Math.cos(a) * r, cy - 0.12 * s + Math.sin(a) * r]);
    }
    pts.push([cx, cy + 0.44 * s]);
    poly(pts, Object.assign({}, __iconPen, { fill: "coral" }));
    circle(cx, cy - 0.12 * s, 0.09 * s, Object.assign({}, __iconPen, { fill: "white" }));
  },
  code: (cx, cy, s) => {
    line([[cx - 0.18 * s, cy - 0.24 * s], [cx - 0.42 * s, cy], [cx - 0.18 * s, cy + 0.24 * s]], __iconPen);
    line([[cx + 0.18 * s, cy - 0.24 * s], [cx + 0.42 * s, cy], [cx + 0.18 * s, cy + 0.24 * s]], __iconPen);
    line([[cx + 0.08 * s, cy - 0.32 * s], [cx - 0.08 * s, cy + 0.32 * s]], __iconPen);
  },
  calendar: (cx, cy, s) => {
    rect(cx - 0.4 * s, cy - 0.36 * s, 0.8 * s, 0.76 * s, Object.assign({}, __iconPen, { fill: "white" }));
    rect(cx - 0.4 * s, cy - 0.36 * s, 0.8 * s, 0.2 * s, Object.assign({}, __iconPen, { fill: "coral" }));
    for (let i = 0; i < 5; i++) dot(cx - 0.24 * s + (i % 3) * 0.24 * s, cy + 0.02 * s + Math.floor(i / 3) * 0.2 * s, 0.04 * s, { tone: "ink", fill: "ink", role: "paper" });
  },
  chat: (cx, cy, s) => {
    poly([[cx - 0.42 * s, cy - 0.3 * s], [cx + 0.42 * s, cy - 0.3 * s], [cx + 0.42 * s, cy + 0.2 * s], [cx - 0.1 * s, cy + 0.2 * s], [cx - 0.3 * s, cy + 0.4 * s], [cx - 0.26 * s, cy + 0.2 * s], [cx - 0.42 * s, cy + 0.2 * s]], Object.assign({}, __iconPen, { fill: "white" }));
    line([[cx - 0.28 * s, cy - 0.14 * s], [cx + 0.28 * s, cy - 0.14 * s]], Object.assign({}, __iconPen, { tone: "grey" }));
    line([[cx - 0.28 * s, cy + 0.02 * s], [cx + 0.1 * s, cy + 0.02 * s]], Object.assign({}, __iconPen, { tone: "grey" }));
  },
  spark: (cx, cy, s) => poly(__star(cx, cy, 8, 0.46 * s, 0.16 * s), Object.assign({}, __iconPen, { fill: "sun" })),
};

const jobTicket = (x, y, o) => {
  o = o || {};
  const steps = (Array.isArray(o.steps) ? o.steps : []).map((s) => String(s == null ? "" : s).trim()).filter((s) => s).slice(0, 3);
  const w = typeof o.w === "number" ? o.w : 310;
  const h = typeof o.h === "number" ? o.h : 122;
  const stub = 92;
  const color = __PAPER[o.color] || o.color || __PAPER.mint;
  [x, y] = __clear([x, y, w, h + 20]);
  poly(__roundRect(x + 1, y + 5, w, h, 12), __fill({ fill: "ink", fillAlpha: 0.12, together: true }));
  poly(__roundRect(x, y, w, h, 12), __fill({ fill: "#FFFDF7" }));
  const stubPts = __roundRect(x, y, stub, h, 12);
  poly([[x + stub, y], [x + stub, y + h]].concat(stubPts.slice(14, 28)), __fill({ fill: color, together: true }));
  poly(__roundRect(x, y, w, h, 12), { tone: "ink", size: 1.8, role: "paper" });
  line([[x + stub, y + 10], [x + stub, y + h - 10]], { tone: "grey", size: 1.6, dash: true, smooth: false, role: "paper" });
  if (o.photo) {
    rect(x + 13 + 1, y + 10 + 2, 66, 66, __fill({ fill: "ink", fillAlpha: 0.14, together: true }));
    rect(x + 13, y + 10, 66, 66, __fill({ fill: "white" }));
    image(x + 16, y + 13, 60, 60, { query: (o.web ? "web: " : "") + String(o.photo), r: 2, role: "photo" });
  } else {
    (__ICONS[o.icon] || __ICONS.spark)(x + stub / 2, y + h / 2 - 12, 40);
  }
  if (o.time != null) text(x + stub / 2, y + h - 12, String(o.time), { style: "caps", size: 12, tone: "ink", anchor: "middle", fit: [stub - 10, 16] });
  const title = __oneSpace(o.title);
  if (title) text(x + stub + 18, y + 40, title, { style: "title", size: 22, tone: "ink", fit: [w - 122, 30] });
  const parts = steps.map((s) => s.replace(/\.$/, ""));
  let plan = "I'll " + parts.join(" \u00b7 ");
  while (plan.length > 52 && parts.length > 1) {
    parts.pop();
    plan = "I'll " + parts.join(" \u00b7 ");
  }
  if (parts.length) text(x + stub + 18, y + 62, plan, { style: "hand", size: 16, tone: "grey", fit: [w - 122, 40], baseline: "alphabetic" });
  let btn = null;
  if (o.handOff) btn = button([x + stub, y, w - stub, h], o.button || title || "Start", { handOff: o.handOff });
  return { box: [x, y, w, h], button: btn };
};

const dreamMedal = (x, y, big, o) => {
  o = o || {};
  const R = 62;
  const b = __clear([x - 104, y - 104, 208, 246]);
  x = b[0] + 104;
  y = b[1] + 104;
  const coin = o.color || "sun";
  circle(x, y, 104, __fill({ fill: "#FFF6D6", fillAlpha: 0.95 }));
  circle(x, y, 104, { tone: "sun", size: 1.6, role: "paper" });
  let d = "";
  for (let i = 0; i < 16; i++) {
    const a = (i * Math.PI) / 8;
    const r2 = i % 2 ? 88 : 98;
    d += "M" + (x + Math.cos(a) * 74).toFixed(1) + " " + (y + Math.sin(a) * 74).toFixed(1) + " L" + (x + Math.cos(a) * r2).toFixed(1) + " " + (y + Math.sin(a) * r2).toFixed(1) + " ";
  }
  path(d.trim(), { tone: "sun", size: 3, role: "paper" });
  circle(x + 2, y + 5, R, __fill({ fill: "ink", fillAlpha: 0.16, together: true }));
  circle(x, y, R, { fill: coin, tone: "ink", size: 2.4, role: "paper" });
  circle(x, y, 52, { tone: "#B7791F", size: 2, role: "paper" });
  const t = String(big == null ? "" : big).trim();
  const n = Array.from(t).length;
  const size = n <= 2 ? 54 : n <= 4 ? 40 : 30;
  text(x, y + (n <= 2 ? 18 : 12), t, { style: "title", size: size, tone: "ink", anchor: "middle", fit: [100, 70] });
  let bottom = y + 104;
  let left = x - 104, right = x + 104;
  const cap = __oneSpace(o.caption);
  if (cap) {
    const rw = Math.max(150, 9 * cap.length + 50);
    const top = y + R + 10;
    const l = x - rw / 2, r = x + rw / 2;
    poly([[l - 14, top], [r + 14, top], [r, top + 17], [r + 14, top + 34], [l - 14, top + 34], [l, top + 17]], { fill: "coral", tone: "ink", size: 2, smooth: false, role: "paper" });
    text(x, top + 23, cap, { style: "hand", size: 19, tone: "white", anchor: "middle", fit: [rw - 10, 28] });
    bottom = Math.max(bottom, top + 34);
    left = Math.min(left, l - 14);
    right = Math.max(right, r + 14);
  }
  return { box: [left, y - 104, right - left, bottom - (y - 104)] };
};
