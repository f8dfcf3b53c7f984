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
  if (typeof clearOfFigures === "function") box = clearOfFigures(box) || box;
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
