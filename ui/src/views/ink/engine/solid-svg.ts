// SVG path data read into flat shapes for extrusion: y flipped, coordinates times the unit.
import { Shape, ShapePath } from "three";

const MAX_COMMANDS = 20000;
const ARGS: Record<string, number> = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7, Z: 0 };

type Token = { letter: string } | { value: number };

function tokens(d: string): Token[] {
  const out: Token[] = [];
  const re = /([A-Za-z])|([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/g;
  let m: RegExpExecArray | null;
  while ((m = re.exec(d))) out.push(m[1] ? { letter: m[1] } : { value: Number(m[2]) });
  return out;
}

// The cubic pieces of an SVG arc, each at most a quarter turn, as [c1x, c1y, c2x, c2y, x, y].
export function arcToCubics(
  x1: number, y1: number, rxIn: number, ryIn: number, angle: number, large: boolean, sweep: boolean, x2: number, y2: number,
): number[][] {
  if (x1 === x2 && y1 === y2) return [];
  let rx = Math.abs(rxIn);
  let ry = Math.abs(ryIn);
  if (rx === 0 || ry === 0) return [[x1, y1, x2, y2, x2, y2]];
  const phi = (angle * Math.PI) / 180;
  const cos = Math.cos(phi), sin = Math.sin(phi);
  const dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const xp = cos * dx + sin * dy;
  const yp = -sin * dx + cos * dy;
  const lambda = (xp * xp) / (rx * rx) + (yp * yp) / (ry * ry);
  if (lambda > 1) {
    rx *= Math.sqrt(lambda);
    ry *= Math.sqrt(lambda);
  }
  const num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
  const den = rx * rx * yp * yp + ry * ry * xp * xp;
  let k = Math.sqrt(Math.max(0, num / den));
  if (large === sweep) k = -k;
  const cxp = (k * rx * yp) / ry;
  const cyp = (-k * ry * xp) / rx;
  const cx = cos * cxp - sin * cyp + (x1 + x2) / 2;
  const cy = sin * cxp + cos * cyp + (y1 + y2) / 2;
  const ang = (ux: number, uy: number, vx: number, vy: number) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  const t1 = ang(1, 0, (xp - cxp) / rx, (yp - cyp) / ry);
  let dt = ang((xp - cxp) / rx, (yp - cyp) / ry, (-xp - cxp) / rx, (-yp - cyp) / ry);
  if (!sweep && dt > 0) dt -= 2 * Math.PI;
  else if (sweep && dt < 0) dt += 2 * Math.PI;
  const n = Math.max(1, Math.ceil(Math.abs(dt) / (Math.PI / 2) - 1e-9));
  const step = dt / n;
  const handle = (4 / 3) * Math.tan(step / 4);
  const at = (t: number) => {
    const ex = rx * Math.cos(t), ey = ry * Math.sin(t);
    return [cx + cos * ex - sin * ey, cy + sin * ex + cos * ey];
  };
  const tangent = (t: number) => {
    const ex = -rx * Math.sin(t), ey = ry * Math.cos(t);
    return [cos * ex - sin * ey, sin * ex + cos * ey];
  };
  const out: number[][] = [];
  for (let i = 0; i < n; i++) {
    const a = t1 + i * step, b = a + step;
    const p0 = at(a), p1 = at(b), d0 = tangent(a), d1 = tangent(b);
    out.push([p0[0] + handle * d0[0], p0[1] + handle * d0[1], p1[0] - handle * d1[0], p1[1] - handle * d1[1], p1[0], p1[1]]);
  }
  out[out.length - 1][4] = x2;
  out[out.length - 1][5] = y2;
  return out;
}

// Reads the path into a shape path in SVG coordinates; scaling and the y flip come after.
function readPath(d: string, unit: number): ShapePath {
  const path = new ShapePath();
  const list = tokens(d);
  let i = 0;
  let cmd = "";
  let x = 0, y = 0, sx = 0, sy = 0;
  let lastCtrl: [number, number] | null = null;
  let lastKind = "";
  let commands = 0;
  const out = (px: number, py: number): [number, number] => [px * unit, -py * unit];
  const move = (px: number, py: number) => path.moveTo(...out(px, py));
  const line = (px: number, py: number) => path.lineTo(...out(px, py));
  const cubic = (a: number, b: number, c: number, e: number, px: number, py: number) =>
    path.bezierCurveTo(...out(a, b), ...out(c, e), ...out(px, py));
  const quad = (a: number, b: number, px: number, py: number) => path.quadraticCurveTo(...out(a, b), ...out(px, py));
  let started = false;
  while (i < list.length && commands < MAX_COMMANDS) {
    const t = list[i];
    if ("letter" in t) {
      const upper = t.letter.toUpperCase();
      i++;
      if (!(upper in ARGS)) {
        if (i < list.length && "value" in list[i]) i++;
        continue;
      }
      cmd = t.letter;
      if (upper === "Z") {
        if (started) path.currentPath?.closePath();
        x = sx;
        y = sy;
        lastKind = "Z";
        commands++;
        continue;
      }
    } else if (!cmd || cmd.toUpperCase() === "Z") {
      i++;
      continue;
    }
    const upper = cmd.toUpperCase();
    const n = ARGS[upper];
    const args: number[] = [];
    for (let k = 0; k < n; k++) {
      const a = list[i + k];
      if (!a || !("value" in a)) return path;
      args.push(a.value);
    }
    if (!args.every(Number.isFinite)) return path;
    i += n;
    commands++;
    const rel = cmd !== upper;
    const ox = rel ? x : 0, oy = rel ? y : 0;
    switch (upper) {
      case "M":
        x = ox + args[0]; y = oy + args[1]; sx = x; sy = y;
        move(x, y);
        started = true;
        cmd = rel ? "l" : "L";
        lastKind = "M";
        continue;
      case "L": x = ox + args[0]; y = oy + args[1]; line(x, y); break;
      case "H": x = ox + args[0]; line(x, y); break;
      case "V": y = oy + args[0]; line(x, y); break;
      case "C": {
        const c2: [number, number] = [ox + args[2], oy + args[3]];
        cubic(ox + args[0], oy + args[1], c2[0], c2[1], ox + args[4], oy + args[5]);
        x = ox + args[4]; y = oy + args[5];
        lastCtrl = c2; lastKind = "C";
        continue;
      }
      case "S": {
        const c1: [number, number] = lastKind === "C" && lastCtrl ? [2 * x - lastCtrl[0], 2 * y - lastCtrl[1]] : [x, y];
        const c2: [number, number] = [ox + args[0], oy + args[1]];
        cubic(c1[0], c1[1], c2[0], c2[1], ox + args[2], oy + args[3]);
        x = ox + args[2]; y = oy + args[3];
        lastCtrl = c2; lastKind = "C";
        continue;
      }
      case "Q": {
        const c: [number, number] = [ox + args[0], oy + args[1]];
        quad(c[0], c[1], ox + args[2], oy + args[3]);
        x = ox + args[2]; y = oy + args[3];
        lastCtrl = c; lastKind = "Q";
        continue;
      }
      case "T": {
        const c: [number, number] = lastKind === "Q" && lastCtrl ? [2 * x - lastCtrl[0], 2 * y - lastCtrl[1]] : [x, y];
        quad(c[0], c[1], ox + args[0], oy + args[1]);
        x = ox + args[0]; y = oy + args[1];
        lastCtrl = c; lastKind = "Q";
        continue;
      }
      case "A": {
        const ex = ox + args[5], ey = oy + args[6];
        for (const c of arcToCubics(x, y, args[0], args[1], args[2], args[3] !== 0, args[4] !== 0, ex, ey)) cubic(...(c as [number, number, number, number, number, number]));
        x = ex; y = ey;
        break;
      }
    }
    lastKind = upper;
  }
  return path;
}

export function svgShapes(d: string, unit: number): Shape[] {
  return readPath(d, unit).toShapes();
}
