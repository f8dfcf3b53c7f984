// The drawing scope's 3D calls: scene3d (an illustrated scene built in one callback), figure (a
// studio model, one part per statement) and clearOfFigures. Everything they make is marks.
import { normColor, realTone, tone, TONES, type Mark } from "./marks";
import type { ScopeContext } from "./runner";

type Op = Record<string, unknown>;
type V3 = [number, number, number];

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const num = (v: unknown, d: number) => (finite(v) ? v : d);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const r3 = (v: number) => Math.round(v * 1000) / 1000 + 0;
const opOf = (v: unknown): Op => (v && typeof v === "object" && !Array.isArray(v) ? (v as Op) : {});

export function vec(v: unknown): V3 | null {
  return Array.isArray(v) && v.length >= 3 && finite(v[0]) && finite(v[1]) && finite(v[2]) ? [v[0], v[1], v[2]] : null;
}

// A unit axis from a vector or a text such as "x", "-z" or " + Y ".
export function axisVec(v: unknown): V3 | null {
  if (typeof v === "string") {
    const m = /^\s*([+-]?)\s*([xyz])\s*$/i.exec(v);
    if (!m) return null;
    const out: V3 = [0, 0, 0];
    out["xyz".indexOf(m[2].toLowerCase())] = m[1] === "-" ? -1 : 1;
    return out;
  }
  const p = vec(v);
  if (!p) return null;
  const len = Math.hypot(...p);
  return len > 0 ? [p[0] / len, p[1] / len, p[2] / len] : null;
}

// Rotations: x, y, z Euler degrees (matrix Rx·Ry·Rz) and quaternions [x, y, z, w].
type Q = [number, number, number, number];
const RAD = Math.PI / 180;

function quatOfEuler(e: V3): Q {
  const [c1, c2, c3] = e.map((a) => Math.cos((a * RAD) / 2));
  const [s1, s2, s3] = e.map((a) => Math.sin((a * RAD) / 2));
  return [
    s1 * c2 * c3 + c1 * s2 * s3,
    c1 * s2 * c3 - s1 * c2 * s3,
    c1 * c2 * s3 + s1 * s2 * c3,
    c1 * c2 * c3 - s1 * s2 * s3,
  ];
}

function quatMul(a: Q, b: Q): Q {
  return [
    a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
    a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
    a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
    a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
  ];
}

function quatOfAxis(axis: V3, deg: number): Q {
  const s = Math.sin((deg * RAD) / 2);
  return [axis[0] * s, axis[1] * s, axis[2] * s, Math.cos((deg * RAD) / 2)];
}

function rotateVec(q: Q, v: V3): V3 {
  const [x, y, z, w] = q;
  const ix = w * v[0] + y * v[2] - z * v[1];
  const iy = w * v[1] + z * v[0] - x * v[2];
  const iz = w * v[2] + x * v[1] - y * v[0];
  const iw = -x * v[0] - y * v[1] - z * v[2];
  return [ix * w + iw * -x + iy * -z - iz * -y, iy * w + iw * -y + iz * -x - ix * -z, iz * w + iw * -z + ix * -y - iy * -x];
}

function eulerOfQuat(q: Q): V3 {
  const [x, y, z, w] = q;
  const m11 = 1 - 2 * (y * y + z * z), m12 = 2 * (x * y - z * w), m13 = 2 * (x * z + y * w);
  const m22 = 1 - 2 * (x * x + z * z), m23 = 2 * (y * z - x * w);
  const m32 = 2 * (y * z + x * w), m33 = 1 - 2 * (x * x + y * y);
  const ey = Math.asin(clamp(m13, -1, 1));
  let ex: number, ez: number;
  if (Math.abs(m13) < 0.9999999) {
    ex = Math.atan2(-m23, m33);
    ez = Math.atan2(-m12, m11);
  } else {
    ex = Math.atan2(m32, m22);
    ez = 0;
  }
  return [r3(ex / RAD), r3(ey / RAD), r3(ez / RAD)];
}

const isZero = (v: V3 | null) => !v || (v[0] === 0 && v[1] === 0 && v[2] === 0);
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// Recipe text: sorted keys, numbers to 4 decimals, non-finite numbers, functions and nulls left
// out of objects and turned to null in lists.
export function canonical(value: unknown): string {
  const keep = (v: unknown) => !(v === null || v === undefined || typeof v === "function" || (typeof v === "number" && !Number.isFinite(v)));
  const walk = (v: unknown): string => {
    if (typeof v === "number") return Number.isFinite(v) ? String(Math.round(v * 10000) / 10000 + 0) : "null";
    if (Array.isArray(v)) return "[" + v.map((x) => (keep(x) ? walk(x) : "null")).join(",") + "]";
    if (v && typeof v === "object") {
      const keys = Object.keys(v).filter((k) => keep((v as Op)[k])).sort();
      return "{" + keys.map((k) => JSON.stringify(k) + ":" + walk((v as Op)[k])).join(",") + "}";
    }
    return keep(v) ? JSON.stringify(v) ?? "null" : "null";
  };
  return walk(value);
}

const MATERIAL_KEYS = ["color", "roughness", "metalness", "emissive", "emissiveIntensity", "opacity", "double", "flat", "bands", "colors", "glow"];
const PLACE_KEYS = new Set(["at", "pos", "rot", "rotate", "scale", "parent", "name", "mat", "from", "to", "mirror", "copies", "around", "cut"]);
const STUDIO = new Set([
  "steel", "alu", "aluminum", "aluminium", "titanium", "chrome", "brass", "copper", "gold", "iron", "black", "rubber",
  "glass", "water", "wood", "ceramic", "paper", "gloss", "paint", "plastic", "soft", "matte", "metal", "glow",
]);
const ROUND = new Set(["cyl", "cylinder", "cone", "tube", "lathe", "sphere", "torus", "capsule", "spring", "gear", "poly"]);
const BETWEEN = new Set(["cyl", "cylinder", "capsule", "cone", "tube"]);

// `mat` "paint:red" is paint tinted real red; an unknown word is gloss tinted by it.
export function studioMaterial(mat: unknown): { mat: string; tint?: string } | null {
  if (typeof mat !== "string" || mat.trim() === "") return null;
  const text = mat.trim().toLowerCase();
  const colon = text.indexOf(":");
  const kind = colon < 0 ? text : text.slice(0, colon).trim();
  const tintWord = colon < 0 ? "" : text.slice(colon + 1).trim();
  const resolveTint = (k: string, w: string) => (k === "glow" ? tone(normColor(w)) : realTone(normColor(w)));
  if (!STUDIO.has(kind)) return { mat: "gloss", tint: realTone(normColor(kind)) };
  return tintWord ? { mat: kind, tint: resolveTint(kind, tintWord) } : { mat: kind };
}

function materialOf(op: Op, real: boolean): Op {
  const colour = (c: unknown) => (real ? realTone(normColor(c)) : tone(normColor(c)));
  const out: Op = {};
  for (const key of MATERIAL_KEYS) {
    const v = op[key];
    if (v === undefined) continue;
    if (key === "color") out[key] = colour(v);
    else if (key === "emissive") out[key] = tone(normColor(v));
    else if ((key === "bands" || key === "colors") && Array.isArray(v)) out[key] = v.map(colour);
    else out[key] = v;
  }
  return out;
}

type Box = [number, number, number, number];

const overlapArea = (a: Box, b: Box) =>
  Math.max(0, Math.min(a[0] + a[2], b[0] + b[2]) - Math.max(a[0], b[0])) * Math.max(0, Math.min(a[1] + a[3], b[1] + b[3]) - Math.max(a[1], b[1]));

export interface PartHandle { id: string; kind: "part"; [k: string]: unknown }

export function makeScene3d(ctx: ScopeContext, scope: Record<string, unknown>) {
  const page = globalThis as unknown as Record<string, unknown>;
  const { w: W, h: H } = ctx;
  const figureBoxes: Box[] = [];
  let stages = 0;
  let ticks = 0;

  const busy = (x: number, y: number, w: number, h: number) =>
    typeof page.__busyFor === "function" ? Number((page.__busyFor as (...a: number[]) => unknown)(x, y, w, h)) || 0 : 0;

  function fitRect(x: unknown, y: unknown, w: unknown, h: unknown, who: string): Box | null {
    if (![x, y, w, h].every(finite) || (w as number) < 24 || (h as number) < 24) {
      ctx.warn(`${who}() needs x, y, width and height in pixels`);
      return null;
    }
    const bw = Math.min(w as number, W - 8);
    const bh = Math.min(h as number, H - 8);
    return [clamp(x as number, 4, W - 4 - bw), clamp(y as number, 4, H - 4 - bh), bw, bh];
  }

  function hostCard(rect: Box): Mark | null {
    let best: Mark | null = null;
    let bestArea = Infinity;
    for (const m of ctx.sink.marks) {
      if (m.do !== "window" || m.__erased === true || !Array.isArray(m.inner) || !Array.isArray(m.at)) continue;
      const box: Box = [num((m.at as unknown[])[0], 0), num((m.at as unknown[])[1], 0), num(m.w, 0), num(m.h, 0)];
      const area = box[2] * box[3];
      if (overlapArea(box, rect) >= 0.6 * rect[2] * rect[3] && area < bestArea) {
        best = m;
        bestArea = area;
      }
    }
    return best;
  }

  function busyShare(rect: Box): number {
    let tiles = 0, busyTiles = 0;
    for (let ty = rect[1]; ty < rect[1] + rect[3]; ty += 64) {
      for (let tx = rect[0]; tx < rect[0] + rect[2]; tx += 64) {
        tiles++;
        if (busy(tx, ty, Math.min(64, rect[0] + rect[2] - tx), Math.min(64, rect[1] + rect[3] - ty)) > 0.02) busyTiles++;
      }
    }
    return tiles ? busyTiles / tiles : 0;
  }

  const drawingInk = () => TONES.ink;

  function cameraOp(o: Op, figure: boolean): Op {
    const out: Op = {};
    if (finite(o.tilt)) out.tilt = clamp(o.tilt, -80, 80);
    if (finite(o.fov)) out.fov = o.fov;
    if (finite(o.spin)) out.spin = o.spin;
    const target = vec(o.target);
    if (target) out.target = target;
    if (finite(o.turn)) out.turn = clamp(o.turn, -180, 180);
    if (figure && finite(o.zoom)) out.zoom = clamp(o.zoom, 0.5, 3);
    return out;
  }

  // Places a stage, decides what it stands on and makes its mark.
  function stand(rect: Box, o: Op, studio: boolean) {
    const id = `st${++stages}`;
    const cardRect: Box = (() => {
      const x0 = Math.max(4, rect[0] - 10), y0 = Math.max(4, rect[1] - 10);
      const x1 = Math.min(W - 4, rect[0] + rect[2] + 10), y1 = Math.min(H - 4, rect[1] + rect[3] + 10);
      return [x0, y0, x1 - x0, y1 - y0];
    })();
    const floats = page.__figuresFloat === true;
    const host = floats ? null : hostCard(rect);
    if (host) host.board = "plain";
    const onPaper = !floats && !host && (o.card === true || (o.card !== false && busyShare(rect) >= 0.08));
    figureBoxes.push(rect);
    const windowed = onPaper && typeof scope.__card3d === "function";
    if (windowed) (scope.__card3d as (...a: unknown[]) => unknown)(rect[0], rect[1], rect[2], rect[3], o);
    let ink: unknown = drawingInk();
    if (!onPaper && !host) ink = typeof page.__inkFor === "function" ? (page.__inkFor as (...a: number[]) => unknown)(...rect) : "#FFFFFF";
    const camera = {
      tilt: finite(o.tilt) ? clamp(o.tilt, -80, 80) : 15,
      fov: finite(o.fov) ? o.fov : 35,
      spin: finite(o.spin) ? clamp(o.spin, 0.5, 2) : 0.7,
    };
    const m: Mark = {
      do: "stage3d", id, at: [rect[0], rect[1]], w: rect[2], h: rect[3], ink,
      card: onPaper && !windowed ? cardRect : null, cardWindow: host ? host.inner : null, camera,
    };
    if (studio) m.look = "studio";
    ctx.mark(m);
    return { id, rect, ink: String(ink) };
  }

  // The parts, labels and motions of one stage.
  function stageParts(stage: { id: string; ink: string }, studio: boolean) {
    let parts = 0;
    let labels = 0;
    const groups: string[] = [];
    const handles = new Map<string, PartHandle>();
    const byName = new Map<string, string>();

    const motion = (target: string, kind: string, op: Op) => ctx.mark({ do: "motion3d", stage: stage.id, op: { target, kind, ...op } });

    function handle(id: string, own: { pos: V3; rot: V3 | null; color: unknown }, name?: string): PartHandle {
      const known = handles.get(id);
      if (known) return known;
      if (name && !byName.has(name)) byName.set(name, id);
      const planned: Op = {};
      const h: PartHandle = { id, kind: "part" };
      const axisDefault = (op: Op) => axisVec(op.axis) ?? [0, 1, 0];
      h.spin = (o?: unknown) => { const op = opOf(o); motion(id, "spin", { axis: axisDefault(op), period: num(op.period, 6) }); return h; };
      h.bob = (o?: unknown) => { const op = opOf(o); motion(id, "bob", { axis: axisDefault(op), amount: num(op.amount, 0.1), period: num(op.period, 3) }); return h; };
      h.orbit = (o?: unknown) => {
        const op = opOf(o);
        motion(id, "orbit", { axis: axisDefault(op), center: vec(op.center) ?? [0, 0, 0], period: num(op.period, 8) });
        return h;
      };
      h.path = (points: unknown, o?: unknown) => {
        const op = opOf(o);
        const pts = Array.isArray(points) ? points.map(vec).filter((p): p is V3 => p !== null) : [];
        if (pts.length < 2) return h;
        const once = op.once === true;
        motion(id, "path", { points: pts, closed: !(once || op.closed === false), period: num(op.period, 6), once });
        return h;
      };
      h.pulse = (o?: unknown) => { const op = opOf(o); motion(id, "pulse", { amount: clamp(num(op.amount, 0.08), -0.5, 0.5), period: num(op.period, 1) }); return h; };
      if (studio) {
        if (name) h.name = name;
        const poses: [string, (v: unknown) => unknown, () => unknown][] = [
          ["pos", (v) => vec(v), () => own.pos.slice()],
          ["rot", (v) => vec(v), () => (own.rot ?? [0, 0, 0]).slice()],
          ["scale", (v) => (finite(v) ? Math.max(0, v) : undefined), () => 1],
          ["show", (v) => !!v, () => true],
          ["glow", (v) => (finite(v) ? clamp(v, 0, 1) : undefined), () => 0],
          ["color", (v) => (typeof v === "string" && v.trim() !== "" ? realTone(normColor(v)) : undefined), () => own.color ?? null],
        ];
        for (const [prop, valid, fallback] of poses) {
          Object.defineProperty(h, prop, {
            enumerable: true,
            get: () => {
              const frame = ctx.sink.anim[id] as Op | undefined;
              const v = frame && prop in frame ? frame[prop] : prop in planned ? planned[prop] : fallback();
              return Array.isArray(v) ? v.slice() : v;
            },
            set: (value: unknown) => {
              const v = valid(value);
              if (v === undefined || v === null) return;
              if (page.__zanvelInTick3d === true) {
                ctx.sink.anim[id] = { ...((ctx.sink.anim[id] as Op) ?? {}), [prop]: v };
                return;
              }
              planned[prop] = v;
              if (prop === "pos") motion(id, "tween", { to: v, period: 0.35 });
              else if (prop === "rot") motion(id, "tween", { rot: v, period: 0.35 });
              else motion(id, "set", { [prop]: v });
            },
          });
        }
      }
      handles.set(id, h);
      return h;
    }

    const parentOf = (p: unknown): string | null => {
      if (p && typeof p === "object" && typeof (p as PartHandle).id === "string") return (p as PartHandle).id;
      if (typeof p === "string" && p !== "") return p;
      return groups.length ? groups[groups.length - 1] : null;
    };

    function scenePart(kind: string, defaults: Op, o: unknown, extra: Op = {}): PartHandle {
      const op = { ...defaults, ...opOf(o), ...extra };
      const id = `${stage.id}p${++parts}`;
      const pos = vec(op.at) ?? [0, 0, 0];
      const rot = vec(op.rotate);
      const params: Op = {};
      for (const [k, v] of Object.entries(op)) {
        if (k === "at" || k === "rotate" || k === "scale" || k === "parent" || MATERIAL_KEYS.includes(k)) continue;
        params[k] = v;
      }
      const material = materialOf(op, false);
      ctx.mark({
        do: "part3d", id, stage: stage.id, kind, pos, rotate3: rot, scale3: finite(op.scale) ? op.scale : 1,
        material, parent: parentOf(op.parent), params,
      });
      return handle(id, { pos, rot, color: material.color });
    }

    function label(point: unknown, text: unknown, o: unknown) {
      const words = String(text ?? "").trim();
      if (words === "") return null;
      const op = opOf(o);
      const m: Mark = { do: "label3d", id: `${stage.id}l${++labels}`, stage: stage.id, text: Array.from(words).slice(0, 60).join("") };
      const named = typeof point === "string" ? findPart(point) : null;
      if (point && typeof point === "object" && typeof (point as PartHandle).id === "string" && !Array.isArray(point)) m.follow = (point as PartHandle).id;
      else if (named) m.follow = named.id;
      else m.at = vec(point) ?? [0, 0, 0];
      if (op.side === "left" || op.side === "right") m.side = op.side;
      m.size = finite(op.size) ? clamp(op.size, 15, 28) : 19;
      m.tone = op.tone ?? stage.ink;
      ctx.mark(m);
      return m;
    }

    function findPart(id: unknown): PartHandle | null {
      const text = typeof id === "number" ? String(id) : typeof id === "string" ? id.trim() : "";
      const byItsName = byName.get(text);
      if (byItsName) return handles.get(byItsName) ?? null;
      const m = /^(?:st\d+)?p?(\d+)$/.exec(text);
      if (!m) return null;
      const n = Number(m[1]);
      if (n < 1 || n > parts) return null;
      const partId = `${stage.id}p${n}`;
      return handles.get(partId) ?? handle(partId, { pos: [0, 0, 0], rot: null, color: null });
    }

    function inGroup<T>(groupId: string | null, fn: () => T): T {
      if (groupId) groups.push(groupId);
      try {
        return fn();
      } finally {
        if (groupId) groups.pop();
      }
    }

    function surfaceGrid(fn: unknown, op: Op): V3[][] | null {
      const segments = clamp(Math.round(num(op.segments, 80)), 4, 160);
      const rows = clamp(Math.round(num(op.rows, 16)), 2, 80);
      const u = Array.isArray(op.u) && finite(op.u[0]) && finite(op.u[1]) ? op.u : [0, 1];
      const v = Array.isArray(op.v) && finite(op.v[0]) && finite(op.v[1]) ? op.v : [0, 1];
      if (typeof fn !== "function") return null;
      const grid: V3[][] = [];
      try {
        for (let j = 0; j <= rows; j++) {
          const row: V3[] = [];
          for (let i = 0; i <= segments; i++) {
            const p = vec(fn(u[0] + ((u[1] - u[0]) * i) / segments, v[0] + ((v[1] - v[0]) * j) / rows)) ?? [0, 0, 0];
            row.push([r3(p[0]), r3(p[1]), r3(p[2])]);
          }
          grid.push(row);
        }
      } catch (e) {
        ctx.warn("surface() function failed: " + (e && typeof e === "object" && "message" in e ? (e as Error).message : String(e)));
        return null;
      }
      return grid;
    }

    return {
      nextId: () => `${stage.id}p${++parts}`, handle, motion, label, findPart, inGroup,
      scenePart, surfaceGrid, parentOf,
    };
  }

  function scene3d(x: unknown, y: unknown, w: unknown, h: unknown, build?: unknown, o?: unknown) {
    const rect = fitRect(x, y, w, h, "scene3d");
    if (!rect) return null;
    const op = opOf(o);
    const stage = stand(rect, op, false);
    const s = stageParts(stage, false);
    const handle: Record<string, unknown> = { id: stage.id, kind: "stage", box: rect.slice() };
    Object.assign(handle, {
      sphere: (o2?: unknown) => s.scenePart("sphere", { r: 1 }, o2),
      box: (o2?: unknown) => s.scenePart("box", { size: [1, 1, 1], radius: 0 }, o2),
      cylinder: (o2?: unknown) => s.scenePart("cylinder", { r: 0.5, h: 1 }, o2),
      cone: (o2?: unknown) => s.scenePart("cone", { r: 0.5, h: 1 }, o2),
      torus: (o2?: unknown) => s.scenePart("torus", { r: 1, tube: 0.25 }, o2),
      ring: (o2?: unknown) => s.scenePart("ring", { inner: 1, outer: 1.5 }, o2),
      capsule: (o2?: unknown) => s.scenePart("capsule", { r: 0.3, h: 1 }, o2),
      tube: (points: unknown, o2?: unknown) =>
        s.scenePart("tube", { r: 0.08, closed: false }, o2, { points: Array.isArray(points) ? points.map(vec).filter((p) => p) : [] }),
      lathe: (profile: unknown, o2?: unknown) => s.scenePart("lathe", {}, o2, {
        profile: Array.isArray(profile) ? profile.filter((p) => Array.isArray(p) && finite(p[0]) && finite(p[1])).map((p) => [p[0], p[1]]) : [],
      }),
      extrude: (d: unknown, o2?: unknown) => s.scenePart("extrude", { depth: 0.3, unit: 0.01 }, o2, { d: String(d ?? "") }),
      surface: (fn: unknown, o2?: unknown) => {
        const grid = s.surfaceGrid(fn, opOf(o2));
        return grid ? s.scenePart("surface", {}, o2, { grid }) : null;
      },
      group: (fn: unknown, o2?: unknown) => {
        const g = s.scenePart("group", {}, o2);
        if (typeof fn === "function") s.inGroup(g.id, () => fn(handle));
        return g;
      },
      camera: (o2?: unknown) => ctx.mark({ do: "camera3d", stage: stage.id, op: cameraOp(opOf(o2), false) }),
      label: (point: unknown, text: unknown, o2?: unknown) => s.label(point, text, o2),
      build: (fn: unknown, o2?: unknown) => {
        const parent = opOf(o2).parent;
        if (typeof fn === "function") s.inGroup(parent ? s.parentOf(parent) : null, () => fn(handle));
        return handle;
      },
      part: (id: unknown) => s.findPart(id),
    });
    if (typeof build === "function") build(handle);
    return handle;
  }

  function figure(x?: unknown, y?: unknown, w?: unknown, h?: unknown, o?: unknown) {
    let op: Op;
    let rect: Box | null;
    if (x && typeof x === "object" && !Array.isArray(x) && y === undefined) {
      op = x as Op;
      ctx.warn("figure() needs x, y, width and height in pixels; placed it on the right");
      rect = fitRect(Math.round(W / 2), Math.round(0.14 * H), Math.round(Math.min(620, 0.44 * W)), Math.round(Math.min(480, 0.66 * H)), "figure");
    } else {
      op = opOf(o);
      rect = fitRect(x, y, w, h, "figure");
    }
    if (!rect) return null;
    const stage = stand(rect, op, true);
    const s = stageParts(stage, true);
    const fig: Record<string, unknown> = { id: stage.id, kind: "figure" };
    const partCall = (kind: string) => (...args: unknown[]) => figurePart(s, stage.id, kind, figureOptions(args));
    for (const kind of ["box", "cyl", "cone", "tube", "lathe", "sphere", "torus", "capsule", "pipe", "spring", "gear", "extrude", "blob", "poly"]) {
      fig[kind] = partCall(kind);
    }
    fig.cylinder = partCall("cyl");
    fig.arrow = (points?: unknown, o2?: unknown) =>
      figurePart(s, stage.id, "arrow", Array.isArray(points) ? { ...opOf(o2), points } : opOf(points));
    fig.surface = (fn: unknown, o2?: unknown) => {
      const grid = s.surfaceGrid(fn, opOf(o2));
      if (!grid) return null;
      const { segments: _s, rows: _r, u: _u, v: _v, ...rest } = opOf(o2);
      return figurePart(s, stage.id, "surface", { ...rest, grid });
    };
    fig.group = (a?: unknown, b?: unknown) => {
      const fn = typeof a === "function" ? a : null;
      const g = figurePart(s, stage.id, "group", opOf(fn ? b : a));
      if (fn) s.inGroup(g.id, () => fn(fig));
      return g;
    };
    fig.label = (point: unknown, text: unknown, o2?: unknown) => s.label(point, text, o2);
    fig.tick = (fn: unknown) => {
      if (typeof fn !== "function") {
        ctx.warn("tick() needs a function: tick((t) => { part.pos = [...] })");
        return null;
      }
      const id = `tick${++ticks}`;
      ctx.mark({ do: "tick3d", id, stage: stage.id });
      ctx.sink.ticks[id] = fn;
      return { id };
    };
    fig.readout = (values: unknown) => {
      const store = ((ctx.sink.readouts[stage.id] as Op) ?? {}) as Op;
      for (const key of Object.keys(opOf(values)).slice(0, 6)) {
        const v = (values as Op)[key];
        const k = Array.from(key).slice(0, 24).join("");
        if (v === null || v === undefined) delete store[k];
        else store[k] = Array.from(String(v)).slice(0, 32).join("");
      }
      ctx.sink.readouts[stage.id] = store;
      return fig;
    };
    fig.move = (part: unknown, o2?: unknown) => {
      if (!part || typeof part !== "object" || typeof (part as PartHandle).id !== "string") {
        ctx.warn("move() needs a part");
        return null;
      }
      const op2 = opOf(o2);
      const to = vec(op2.to), rot = vec(op2.rot);
      if (!to && !rot) return null;
      const m: Op = { period: Math.max(0.05, num(op2.secs, 0.8)) };
      if (to) m.to = to;
      if (rot) m.rot = rot;
      s.motion((part as PartHandle).id, "tween", m);
      return part;
    };
    fig.camera = fig.view = (o2?: unknown) => {
      ctx.mark({ do: "camera3d", stage: stage.id, op: cameraOp(opOf(o2), true) });
      return fig;
    };
    fig.build = (fn: unknown, o2?: unknown) => {
      const parent = opOf(o2).parent;
      if (typeof fn === "function") s.inGroup(parent ? s.parentOf(parent) : null, () => fn(fig));
      return fig;
    };
    fig.part = (id: unknown) => s.findPart(id);
    return fig;
  }

  // f.box(options) or f.box(name, at, size, options).
  function figureOptions(args: unknown[]): Op {
    if (typeof args[0] !== "string") return { ...opOf(args[0]) };
    const op: Op = { ...opOf(args[3]), name: args[0] };
    if (args[1] !== undefined) op.at = args[1];
    if (args[2] !== undefined) op.size = args[2];
    return op;
  }

  interface Placement { pos: V3; rot: V3 | null; mirror: V3 | null; name: string | null }

  function figurePart(s: ReturnType<typeof stageParts>, stageId: string, kind: string, p: Op): PartHandle {
    const pending = ctx.takePartName();
    const own = typeof p.name === "string" && p.name.trim() !== "" ? Array.from(p.name.trim()).slice(0, 40).join("") : null;
    const name = own ?? pending;
    const given = vec(p.at) ?? vec(p.pos);
    let pos: V3 = given ?? [0, 0, 0];
    let rot: V3 | null = vec(p.rot) ?? vec(p.rotate);
    const stretch = Array.isArray(p.scale) && p.scale.length === 3 ? (p.scale as unknown[]).map((v) => num(v, 1)) as V3 : null;
    const material: Op = materialOf(p, true);
    const studio = studioMaterial(p.mat);
    if (studio) Object.assign(material, studio);
    const params: Op = {};
    for (const [k, v] of Object.entries(p)) if (!PLACE_KEYS.has(k) && !MATERIAL_KEYS.includes(k)) params[k] = v;
    const recipe: Op = { ...params };
    const from = vec(p.from), to = vec(p.to);
    if (from) params.from = from;
    if (to) params.to = to;
    const between = BETWEEN.has(kind) && from !== null && to !== null && Math.hypot(to[0] - from[0], to[1] - from[1], to[2] - from[2]) > 1e-6;
    if (between) {
      const d: V3 = [to![0] - from![0], to![1] - from![1], to![2] - from![2]];
      const len = Math.hypot(...d);
      pos = [(from![0] + to![0]) / 2, (from![1] + to![1]) / 2, (from![2] + to![2]) / 2];
      recipe.h = len;
      recipe.axis = [d[0] / len, d[1] / len, d[2] / len];
    }
    const axis = axisVec(recipe.axis);
    if (axis && !isZero(rot) && (ROUND.has(kind) || kind === "extrude")) {
      const natural: V3 = kind === "gear" || kind === "extrude" ? [0, 0, 1] : [0, 1, 0];
      const turned = rotateVec(quatOfEuler(rot!), natural);
      if (Math.abs(dot(axis, natural)) < 0.999 && Math.abs(dot(turned, axis)) > 0.999) {
        if (between) rot = null;
        else if (kind === "extrude") delete recipe.axis;
        else {
          recipe.axis = turned.map(r3);
          rot = null;
        }
        ctx.warn(`${name ?? kind}: turned the same way by axis and rot; drew it turned once`);
      }
    }
    if (stretch) {
      const right = rot && !isZero(rot) && rot.every((a) => Math.abs(a / 90 - Math.round(a / 90)) < 1e-6);
      if (right) {
        const q = quatOfEuler(rot!);
        recipe.stretch = [0, 1, 2].map((i) => {
          const e: V3 = [0, 0, 0];
          e[i] = 1;
          const t = rotateVec(q, e);
          const j = t.findIndex((c) => Math.abs(c) > 0.5);
          return j < 0 ? stretch[i] : stretch[j];
        });
      } else {
        recipe.stretch = stretch;
      }
    }
    if ((kind === "arrow" || kind === "pipe") && !given && Array.isArray(recipe.points)) {
      const pts = (recipe.points as unknown[]).map(vec).filter((q): q is V3 => q !== null);
      if (pts.length >= 2) {
        const mean = [0, 1, 2].map((a) => r3(pts.reduce((acc, q) => acc + q[a], 0) / pts.length)) as V3;
        pos = mean;
        recipe.points = pts.map((q) => [q[0] - mean[0], q[1] - mean[1], q[2] - mean[2]]);
      }
    }
    const cut = cutOf(p.cut);
    if (cut) {
      material.cut = cut.plane;
      if (cut.facing) material.cutFacing = true;
    }

    let places: Placement[] = [{ pos, rot, mirror: null, name }];
    if (kind !== "group") {
      places = around(copies(places, opOf(p.copies)), p.around);
      places.forEach((pl, i) => { if (pl.name && i > 0) pl.name = `${pl.name} ${i + 1}`; });
      places = mirrored(places, p.mirror);
    }
    const first = s.nextId();
    const ids = places.map((_, i) => (i === 0 ? first : s.nextId()));
    places.forEach((pl, i) => {
      const r = pl.mirror ? { ...recipe, mirror: pl.mirror } : recipe;
      const text = canonical(r);
      const m: Mark = {
        do: "part3d", id: ids[i], stage: stageId, three: true, kind, pos: pl.pos, rotate3: pl.rot,
        scale3: finite(p.scale) ? p.scale : 1, recipe: text, material, parent: s.parentOf(p.parent), params,
      };
      if (pl.name) m.name = pl.name;
      if (i > 0) m.copyOf = first;
      ctx.mark(m);
      if (kind !== "group" && typeof page.__shape3d === "function") (page.__shape3d as (k: string, r: string) => void)(kind, text);
    });
    return s.handle(first, { pos, rot, color: material.color }, name ?? undefined);
  }

  function cutOf(cut: unknown): { plane: number[]; facing: boolean } | null {
    let axis: V3 | null = null;
    let at = 0;
    let facing = false;
    if (cut === true) { axis = [0, 0, 1]; facing = true; }
    else if (typeof cut === "string") axis = axisVec(cut);
    else if (cut && typeof cut === "object") {
      const c = cut as Op;
      axis = c.axis === undefined ? [0, 0, 1] : axisVec(c.axis);
      at = num(c.at, 0);
    }
    if (!axis) return null;
    const sign = axis[0] + axis[1] + axis[2] < 0 ? -1 : 1;
    const largest = Math.max(...axis.map(Math.abs));
    return { plane: [...axis, at * sign * largest].map(r3), facing };
  }

  function copies(places: Placement[], op: Op): Placement[] {
    const n = clamp(Math.round(num(op.count, 1)), 1, 200);
    const step = vec(op.step) ?? [0, 0, 0];
    const turn = vec(op.turn) ?? [0, 0, 0];
    const out: Placement[] = [];
    for (const pl of places) {
      for (let i = 0; i < n; i++) {
        const rot = isZero(turn) ? pl.rot : ([0, 1, 2].map((a) => (pl.rot ? pl.rot[a] : 0) + i * turn[a]) as V3);
        out.push({
          pos: [pl.pos[0] + i * step[0], pl.pos[1] + i * step[1], pl.pos[2] + i * step[2]].map(r3) as V3,
          rot, mirror: pl.mirror, name: pl.name,
        });
      }
    }
    return out;
  }

  function around(places: Placement[], value: unknown): Placement[] {
    if (!value || typeof value !== "object") return places;
    const op = value as Op;
    const n = clamp(Math.round(num(op.count, 1)), 1, 240);
    if (n === 1) return places;
    const axis = axisVec(op.axis) ?? [0, 1, 0];
    const center = vec(op.center) ?? [0, 0, 0];
    const arc = clamp(num(op.arc, 360), -360, 360);
    const angle = Math.abs(arc) >= 360 ? arc / n : arc / (n - 1);
    const out: Placement[] = [];
    for (let i = 0; i < n; i++) {
      const q = quatOfAxis(axis, i * angle);
      places.forEach((pl) => {
        const rel: V3 = [pl.pos[0] - center[0], pl.pos[1] - center[1], pl.pos[2] - center[2]];
        const moved = rotateVec(q, rel);
        const own = quatOfEuler(pl.rot ?? [0, 0, 0]);
        out.push({
          pos: [moved[0] + center[0], moved[1] + center[1], moved[2] + center[2]].map(r3) as V3,
          rot: i === 0 ? pl.rot : eulerOfQuat(quatMul(q, own)),
          mirror: pl.mirror,
          name: pl.name,
        });
      });
    }
    return out;
  }

  function mirrored(places: Placement[], value: unknown): Placement[] {
    const list = Array.isArray(value) ? value : value === undefined ? [] : [value];
    const axes: number[] = [];
    for (const a of list) {
      const m = typeof a === "string" ? /^\s*[+-]?\s*([xyz])\s*$/i.exec(a) : null;
      const i = m ? "xyz".indexOf(m[1].toLowerCase()) : -1;
      if (i >= 0 && !axes.includes(i)) axes.push(i);
    }
    let out = places.slice();
    for (let mask = 1; mask < 1 << axes.length; mask++) {
      const sgn: V3 = [1, 1, 1];
      axes.forEach((a, b) => { if (mask & (1 << b)) sgn[a] = -1; });
      for (const pl of places) {
        const rot = pl.rot ? ([pl.rot[0] * sgn[1] * sgn[2], pl.rot[1] * sgn[0] * sgn[2], pl.rot[2] * sgn[0] * sgn[1]].map((v) => v + 0) as V3) : null;
        out = out.concat({
          pos: pl.pos.map((v, a) => v * sgn[a] + 0) as V3, rot, mirror: sgn.slice() as V3,
          name: pl.name ? `${pl.name} mirror` : null,
        });
      }
    }
    return out;
  }

  function clearOfFigures(x: unknown, y: unknown, w: unknown, h: unknown): [number, number] {
    const px = num(x, 0), py = num(y, 0), bw = num(w, 0), bh = num(h, 0);
    const gap = 10;
    const overlaps = (cx: number, cy: number) =>
      figureBoxes.some((f) => cx < f[0] + f[2] + gap && cx + bw > f[0] - gap && cy < f[1] + f[3] + gap && cy + bh > f[1] - gap);
    if (!overlaps(px, py)) return [px, py];
    const base = busy(px, py, bw, bh);
    const candidates: [number, number][] = [];
    const yKept = (cy: number) => clamp(cy, 4, H - bh - 4);
    for (const f of figureBoxes) {
      const right = f[0] + f[2] + gap, left = f[0] - gap - bw;
      candidates.push([right, py], [left, py], [px, f[1] - gap - bh], [px, f[1] + f[3] + gap], [right, yKept(py)], [left, yKept(py)]);
    }
    const free = candidates.filter(([cx, cy]) =>
      cx >= 4 && cy >= 4 && cx + bw <= W - 4 && cy + bh <= H - 4 && !overlaps(cx, cy) && busy(cx, cy, bw, bh) <= base + 0.006);
    if (!free.length) {
      ctx.warn("a paper piece covers a 3D figure (no calm spot beside it)");
      return [px, py];
    }
    free.sort((a, b) => Math.hypot(a[0] - px, a[1] - py) - Math.hypot(b[0] - px, b[1] - py));
    ctx.warn("moved a paper piece off a 3D figure");
    return free[0];
  }

  return { scene3d, figure, clearOfFigures };
}
