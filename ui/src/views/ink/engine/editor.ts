// The editor of a drawn card: ops from the host run one after another, a program's edit marks run
// where the renderer reaches them, every change is animated and can be undone.
import { EDIT_BASE, isCardMark, normColor, pointsAtScreen, type Mark } from "./marks";
import { groupCards, hitPart, onCardTest, type Card } from "./card-groups";
import { ScrollFollower, ridesTheScreen } from "./scroll";
import { describe, markBox, stateText, statusText, type Box, type Described, type ProgramSection } from "./sections";
import { editEstimate, eraseStagger, ERASE_DUR } from "./timing";
import type { StatementSpan, ExecResult } from "./runner";
import type { Surface, Transform } from "./surface";
import {
  clusters, composeTransform, forgive, placeGroup, recolorMark, resolveIds, restoreFields, restyleMark, saveFields,
  scaleFactor, stripFences, type Saved,
} from "./edit-rules";

type Op = Record<string, unknown>;

export interface Drawing {
  marks: Mark[];
  code?: string;
  says?: { text: string; step: number; turn?: number }[];
  finished?: boolean;
  done?: boolean;
  paused?: boolean;
}

// Where programs and fragments run: the sandbox worker's jobs in a page.
export interface EditorJobs {
  attribute(code: string, w: number, h: number): Promise<StatementSpan[]>;
  exec(base: string, fragment: string, w: number, h: number, budgetMs: number): Promise<ExecResult>;
}

export interface EditorOptions { jobs: EditorJobs; codeStart?: number }

export interface EditResult {
  op: unknown;
  ok: boolean;
  error?: string;
  warning?: string;
  note?: string;
  touched?: string[];
  target?: string;
  visibleAt?: number;
  host?: boolean;
  ms?: number;
  dur?: number;
}

const PROGRAM_EDITS = new Set(["erase", "recolor", "restyle", "move", "moveTo", "scale", "highlight", "startOver"]);
const NOT_REPAINTED = new Set(["stage3d", "motion3d", "camera3d"]);
const CROSS_FADE = new Set(["text", "dot", "molecule", "highlight"]);
const TOP = 1_000_000;

class EditError extends Error {}
const fail = (message: string): never => { throw new EditError(message); };

interface Timing { at: number; pace: number; index?: number }

export class Editor {
  readonly log: { result: EditResult; at: number }[] = [];
  last: string | null = null;
  #s: Surface;
  #d: Drawing;
  #jobs: EditorJobs;
  #codeStart: number;
  #next = EDIT_BASE;
  #parts = 0;
  #added: ProgramSection[] = [];
  #over: Record<string, { marks: number[]; desc?: string | null }> = {};
  #history: (() => number)[] = [];
  #depth = new Map<number, number>();
  #stmts: { code: string; stmts: StatementSpan[] } = { code: "", stmts: [] };
  #chain: Promise<unknown> = Promise.resolve();
  #scroll: ScrollFollower;
  #userCards: Set<number>[] = [];
  #beforeZoom = new Map<number, unknown>();

  constructor(surface: Surface, drawing: Drawing, opts: EditorOptions) {
    this.#s = surface;
    this.#d = drawing;
    this.#jobs = opts.jobs;
    this.#codeStart = opts.codeStart ?? 0;
    surface.hooks.edit = (m, i, startsAt, pace) => this.runMark(m, i, startsAt, pace);
    this.#scroll = new ScrollFollower({
      visible: () => this.#visible(),
      mark: this.#mark,
      drawn: this.#drawn,
      measured: (i) => this.#s.edit.domBox(i),
      place: (i, xf) => this.#s.edit.placeNodes(this.#s.NODES[i] ?? [], xf),
      fade: (i, opacity) => this.#s.edit.fadeNodes(this.#s.NODES[i] ?? [], opacity),
      erase: (marks) => this.dropNow(marks),
      cardTest: () => this.#cardTest(),
      later: (fn, ms) => { setTimeout(fn, ms); },
    });
  }

  get busy() { return this.#s.edit.busy; }
  settle() { this.#s.edit.settle(); }

  #mark = (i: number): Mark | undefined => this.#s.MK[i] ?? this.#d.marks[i];
  #drawn = (i: number) => this.#s.placed[i] !== undefined || (this.#s.NODES[i]?.length ?? 0) > 0;
  #box = (i: number): Box | null => (this.#drawn(i) ? this.#s.edit.domBox(i) : null) ?? markBox(this.#mark(i));
  #key = (i: number) => this.#depth.get(i) ?? i;

  #describe(o: { drawnOnly?: boolean } = {}): Described {
    return describe({
      code: this.#stmts.code, stmts: this.#stmts.stmts, mark: this.#mark, box: this.#box,
      pending: (i) => !this.#drawn(i) && this.#mark(i)?.__skip !== true, over: this.#over, added: this.#added,
      W: this.#s.W, H: this.#s.H, from: this.#codeStart, drawnOnly: o.drawnOnly,
    });
  }

  async #attribute() {
    const code = this.#d.code ?? "";
    if (code && code !== this.#stmts.code) this.#stmts = { code, stmts: await this.#jobs.attribute(code, this.#s.W, this.#s.H) };
  }

  #attributing: Promise<void> | null = null;
  #again = false;

  // Attributes the program as it grows, one run at a time, so that program edits and the
  // synchronous state find its parts.
  attributeSoon() {
    if (this.#attributing) {
      this.#again = true;
      return;
    }
    this.#attributing = this.#attribute().catch(() => undefined).then(() => {
      this.#attributing = null;
      if (this.#again) {
        this.#again = false;
        this.attributeSoon();
      }
    });
  }

  #status() {
    return statusText({ finished: this.#d.finished, done: this.#d.done, paused: this.#d.paused });
  }

  stateNow(o: { request?: string; pointed?: string; status?: string; maxChars?: number; drawnOnly?: boolean } = {}): string {
    return stateText(this.#describe(o), {
      W: this.#s.W, H: this.#s.H, mark: this.#mark, says: this.#d.says, request: o.request, pointed: o.pointed,
      status: o.status ?? this.#status(), last: this.last, over: this.#over, maxChars: o.maxChars,
    });
  }

  async state(o: { request?: string; pointed?: string } = {}): Promise<string> {
    await this.#attribute();
    return this.stateNow(o);
  }

  partsNow(o: { drawnOnly?: boolean } = {}) {
    return this.#describe(o).parts.filter((p) => p.vis!.length).map((p) => ({
      id: p.id, desc: p.desc, kind: p.kind, box: p.box, marks: p.vis, pending: p.pending, step: p.step, turn: p.turn,
    }));
  }

  async parts() {
    await this.#attribute();
    return this.partsNow().map(({ turn: _turn, ...rest }) => rest);
  }

  // --- animated changes -----------------------------------------------------------------

  #repaint(marks: number[], p: number, at: number): number {
    let t = at, end = at;
    for (const i of marks) {
      if (!this.#drawn(i)) continue;
      const oldNodes = this.#s.NODES[i] ?? [], oldMasks = this.#s.MASKS[i] ?? [];
      const m = this.#mark(i)!;
      const nudges = oldNodes.map((n) => this.#s.meta(n)?.nudge);
      const painted = this.#s.edit.paintAt(m, i, this.#key(i), t, p, true);
      this.#scroll.repainted(i);
      painted.nodes.forEach((n, k) => {
        const nudge = nudges[k];
        const meta = this.#s.meta(n);
        if (nudge && meta && m.do === "text") {
          meta.nudge = nudge;
          n.setAttribute("transform", `translate(${nudge[0].toFixed(1)} ${nudge[1].toFixed(1)})${n.getAttribute("transform") ? " " + n.getAttribute("transform") : ""}`);
        }
      });
      if (CROSS_FADE.has(m.do)) this.#s.edit.unpaint(oldNodes, [], t, Math.max(0.2, painted.dur));
      else this.#s.edit.unpaint(oldNodes, oldMasks, t + painted.dur, 0.08);
      end = Math.max(end, t + painted.dur);
      t += painted.adv;
    }
    return end;
  }

  #paintNew(marks: number[], at: number, p: number): number {
    let t = at, end = at;
    for (const i of marks) {
      const m = this.#mark(i)!;
      if (m.__skip) continue;
      const painted = this.#s.edit.paintAt(m, i, this.#key(i), t, p);
      this.#scroll.repainted(i);
      end = Math.max(end, t + painted.dur);
      t += painted.adv;
    }
    return end;
  }

  #erase(marks: number[], at: number, o: { pace?: number; brisk?: boolean } = {}): number {
    const drawn = marks.filter((i) => this.#drawn(i));
    const stagger = eraseStagger(drawn.length, o.brisk);
    const dur = ERASE_DUR * (o.pace ?? 1);
    let t = at, end = at;
    for (const i of [...marks].reverse()) {
      const m = this.#mark(i);
      if (!m) continue;
      if (this.#drawn(i)) {
        this.#s.edit.unpaint(this.#s.NODES[i] ?? [], this.#s.MASKS[i] ?? [], t, dur);
        end = Math.max(end, t + dur);
        t += stagger;
        m.__wasDrawn = true;
      }
      m.__erased = true;
      m.__skip = true;
    }
    return end;
  }

  #unerase(marks: number[], at: number): number {
    const again: number[] = [];
    for (const i of marks) {
      const m = this.#mark(i);
      if (!m) continue;
      const wasDrawn = m.__wasDrawn === true || m.__passed === true || i >= EDIT_BASE;
      delete m.__erased;
      delete m.__skip;
      delete m.__wasDrawn;
      if (wasDrawn) again.push(i);
    }
    return this.#paintNew(again, at, 0.8);
  }

  #newMarks(marks: Mark[], key: (k: number) => number): number[] {
    return marks.map((m, k) => {
      const i = this.#next++;
      this.#s.MK[i] = forgive(m);
      this.#depth.set(i, key(k));
      return i;
    });
  }

  #newSection(desc: string, marks: number[]): ProgramSection {
    const part: ProgramSection = { id: `x${++this.#parts}`, desc, marks, step: 1, turn: 1, text: false, tail: false, stmts: [] };
    this.#added.push(part);
    return part;
  }

  #label(parts: ProgramSection[], resolved: { marks: number[]; touched: string[] }) {
    const ids = resolved.touched.filter((t) => parts.some((p) => p.id === t));
    return ids.length ? ids.join(",") : resolved.marks.map((i) => `m${i}`).join(",");
  }

  #groupBox(marks: number[]): Box | null {
    let box: Box | null = null;
    for (const i of marks) {
      const b = this.#box(i);
      if (b) box = box ? [Math.min(box[0], b[0]), Math.min(box[1], b[1]), Math.max(box[2], b[2]), Math.max(box[3], b[3])] : b;
    }
    return box;
  }

  // --- one op ----------------------------------------------------------------------------

  #core(op: Op, parts: ProgramSection[], fragment: ExecResult | null, timing: Timing, result: EditResult): number {
    const { at, pace } = timing;
    const name = String(op.op ?? "");
    const stamp = () => { result.visibleAt ??= performance.now() + at * 1000; };
    if (name === "add") {
      if (fragment?.error) result.warning = fragment.error;
      if (!fragment || !fragment.marks.length) fail("the code drew nothing" + (fragment?.error ? ": " + fragment.error : ""));
      const marks = this.#newMarks(fragment!.marks, (k) => TOP + this.#next + k);
      const part = this.#newSection(typeof op.desc === "string" ? op.desc : "added", marks);
      stamp();
      const end = this.#paintNew(marks, at, pace);
      this.#history.push(() => {
        this.#added = this.#added.filter((p) => p !== part);
        return this.#erase(marks, 0);
      });
      result.touched = [part.id];
      this.last = part.id;
      return end;
    }
    if (name === "startOver") {
      const before = timing.index ?? Infinity;
      const on: number[] = [];
      this.#d.marks.forEach((m, i) => { if (i < before && m.do !== "edit" && m.__erased !== true) on.push(i); });
      for (let i = EDIT_BASE; i < this.#next; i++) if (this.#drawn(i) && this.#mark(i)?.__erased !== true) on.push(i);
      if (!on.length) {
        result.touched = [];
        return at;
      }
      stamp();
      const end = this.#erase(on, at, { pace, brisk: true });
      this.#history.push(() => this.#unerase(on, 0));
      result.touched = ["everything"];
      this.last = "everything (startOver)";
      return end;
    }
    const keep = (i: number) => timing.index === undefined || i < timing.index || i >= EDIT_BASE;
    const ids = op.id ?? op.ids ?? op.target;
    const resolved = resolveIds(ids, parts, this.#mark, keep);
    if (!resolved.marks.length) {
      if (resolved.unknown.length) fail("unknown id " + resolved.unknown.join(", "));
      fail("nothing left to change in " + JSON.stringify(ids));
    }
    if (resolved.unknown.length) result.warning = "unknown id " + resolved.unknown.join(", ");
    const label = this.#label(parts, resolved);
    result.touched = resolved.touched;
    let end = at;
    const marks = resolved.marks;
    const all3d = marks.every((i) => this.#mark(i)!.do === "part3d");
    if (name === "recolor" || name === "restyle") {
      const changed = marks.filter((i) => !NOT_REPAINTED.has(this.#mark(i)!.do));
      if (!changed.length) fail("a 3D figure changes through its parts (recolor their m-numbers) or its camera");
      const saved = new Map<number, Saved>();
      for (const i of changed) {
        const m = this.#mark(i)!;
        saved.set(i, saveFields(m));
        const material = m.material;
        saved.get(i)!.material = { had: "material" in m, value: material && typeof material === "object" ? { ...material } : material };
        if (name === "recolor") recolorMark(m, op);
        else restyleMark(m, op);
      }
      stamp();
      end = this.#repaint(changed, 0.55 * pace, at);
      this.#history.push(() => {
        for (const i of changed) restoreFields(this.#mark(i)!, saved.get(i)!);
        return this.#repaint(changed, 0.55, 0);
      });
    } else if (name === "scale" && all3d) {
      const k = scaleFactor(op);
      const before = marks.map((i) => this.#mark(i)!.scale3);
      for (const i of marks) {
        const m = this.#mark(i)!;
        m.scale3 = (typeof m.scale3 === "number" ? m.scale3 : 1) * k;
      }
      stamp();
      end = this.#repaint(marks, 0.55 * pace, at);
      this.#history.push(() => {
        marks.forEach((i, n) => { this.#mark(i)!.scale3 = before[n]; });
        return this.#repaint(marks, 0.55, 0);
      });
    } else if (name === "move" || name === "moveTo" || name === "scale") {
      if (!this.#groupBox(marks)) fail(`cannot tell where ${label} is`);
      const factor = name === "scale" ? scaleFactor(op) : 1;
      const groups = name === "scale" && op.each !== false ? clusters(marks, this.#box) : [marks];
      const before = new Map<number, unknown>(marks.map((i) => [i, this.#mark(i)!.__xf]));
      const glide = 0.5 * pace;
      stamp();
      for (const group of groups) {
        const box = this.#groupBox(group);
        if (!box) continue;
        const place = placeGroup(box, op, factor, this.#s.W, this.#s.H);
        if (place.note) result.note = place.note;
        const cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
        for (const i of group) {
          const m = this.#mark(i)!;
          m.__xf = composeTransform(m.__xf, place.k, cx, cy, place.dx, place.dy);
          if (this.#drawn(i)) this.#s.edit.moveNodes(this.#s.NODES[i] ?? [], m.__xf as Transform, at, glide);
        }
      }
      end = at + glide;
      this.#history.push(() => {
        for (const i of marks) {
          const m = this.#mark(i)!;
          const old = before.get(i);
          if (old === undefined) delete m.__xf;
          else m.__xf = old;
          if (this.#drawn(i)) this.#s.edit.moveNodes(this.#s.NODES[i] ?? [], (old as Transform) ?? [1, 0, 0], 0, 0.5);
        }
        return 0.5;
      });
    } else if (name === "erase") {
      stamp();
      const wasSkipped = new Map(marks.map((i) => [i, this.#mark(i)!.__skip === true]));
      end = this.#erase(marks, at, { pace });
      this.#history.push(() => this.#unerase(marks.filter((i) => this.#mark(i)!.__wasDrawn === true || !wasSkipped.get(i)), 0));
    } else if (name === "redraw") {
      if (!fragment || !fragment.marks.length) fail("the code drew nothing" + (fragment?.error ? ": " + fragment.error : ""));
      const k0 = Math.min(...marks.map(this.#key));
      const n = fragment!.marks.length;
      const fresh = this.#newMarks(fragment!.marks, (k) => k0 + (0.5 * (k + 1)) / (n + 1));
      stamp();
      const erased = this.#erase(marks, at);
      const painted = this.#paintNew(fresh, at + Math.min(0.3, 0.05 * marks.length), 1);
      end = Math.max(erased, painted);
      const named = resolved.touched.filter((t) => parts.some((p) => p.id === t));
      let undoPart: () => void = () => undefined;
      if (named.length === 1) {
        const part = parts.find((p) => p.id === named[0])!;
        const addedPart = this.#added.find((p) => p.id === part.id);
        if (addedPart) {
          const old = addedPart.marks;
          addedPart.marks = fresh;
          undoPart = () => { addedPart.marks = old; };
        } else {
          const old = this.#over[part.id];
          this.#over[part.id] = { marks: fresh, desc: typeof op.desc === "string" ? op.desc : part.desc };
          undoPart = () => { if (old) this.#over[part.id] = old; else delete this.#over[part.id]; };
        }
      } else {
        const part = this.#newSection(typeof op.desc === "string" ? op.desc : "redrawn part", fresh);
        undoPart = () => { this.#added = this.#added.filter((p) => p !== part); };
      }
      this.#history.push(() => {
        undoPart();
        const gone = this.#erase(fresh, 0);
        return Math.max(gone, this.#unerase(marks, 0.2));
      });
    } else if (name === "highlight") {
      if (!this.#groupBox(marks)) fail(`cannot tell where ${label} is`);
      const colour = typeof op.color === "string" && op.color !== "" ? normColor(op.color) : "coral";
      const made: Mark[] = [];
      for (const group of clusters(marks, this.#box)) {
        const box = this.#groupBox(group)!;
        const ms = group.map((i) => this.#mark(i)!);
        const w = box[2] - box[0], h = box[3] - box[1];
        if (ms.every((m) => m.do === "text")) {
          made.push({ do: "highlight", at: [box[0] - 6, box[1] - 2], w: w + 12, h: h + 4, tone: colour });
        } else if (ms.every((m) => (m.do === "line" || m.do === "arrow") && Array.isArray(m.pts)) && (ms.length <= 3 || Math.min(w, h) < Math.max(w, h) / 4)) {
          for (const m of ms) {
            const xf = (m.__xf as number[]) ?? [1, 0, 0];
            const pts = (m.pts as number[][]).map((p) => [xf[0] * p[0] + xf[1], xf[0] * p[1] + xf[2]]);
            made.push({ do: "line", pts, smooth: m.smooth, tone: colour, brush: "marker", size: 13, alpha: 0.5, taper: 0.4 });
          }
        } else {
          const { W, H } = this.#s;
          made.push({
            do: "ellipse", at: [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2],
            rx: Math.min(W / 2, (w / 2) * 1.12 + 12), ry: Math.min(H / 2, (h / 2) * 1.12 + 12), tone: colour, size: 4.5, wobble: 1.6,
          });
        }
      }
      const fresh = this.#newMarks(made, (k) => TOP + this.#next + k);
      const part = this.#newSection(`coral mark on ${label}`, fresh);
      stamp();
      end = this.#paintNew(fresh, at, 0.8 * pace);
      this.#history.push(() => {
        this.#added = this.#added.filter((p) => p !== part);
        return this.#erase(fresh, 0);
      });
      result.target = label;
    } else {
      fail(`unknown op "${name}"`);
    }
    this.last = `${result.target ?? resolved.touched.join(",")} (${name})`;
    return end;
  }

  // --- entry points ------------------------------------------------------------------------

  edit(op: unknown): Promise<EditResult> {
    const next = this.#chain.then(() => this.#apply(op));
    this.#chain = next.catch(() => undefined);
    return next;
  }

  undo(): Promise<EditResult> {
    return this.edit({ op: "undo" });
  }

  async #apply(op: unknown): Promise<EditResult> {
    const started = performance.now();
    const result: EditResult = { op: op && typeof op === "object" ? (op as Op).op : op, ok: true };
    try {
      if (!op || typeof op !== "object" || Array.isArray(op)) fail("not an op");
      const o = op as Op;
      if (o.op === "say" || o.op === "new" || o.op === "none") {
        result.host = true;
      } else if (o.op === "undo") {
        const entry = this.#history.pop();
        if (!entry) fail("nothing to undo");
        entry!();
        this.last = "undo";
      } else {
        await this.#attribute();
        const parts = this.#describe().parts;
        let fragment: ExecResult | null = null;
        if (o.op === "add" || o.op === "redraw") {
          const code = stripFences(String(o.code ?? ""));
          fragment = await this.#jobs.exec(this.#d.code ?? "", code, this.#s.W, this.#s.H, 1200);
        }
        this.#core(o, parts, fragment, { at: 0, pace: 1 }, result);
      }
    } catch (e) {
      result.ok = false;
      result.error = e instanceof Error ? e.message : String(e);
    }
    result.ms = Math.round((performance.now() - started) * 10) / 10;
    this.log.push({ result, at: performance.now() });
    return result;
  }

  // A program's edit mark, when the renderer reaches it; returns its duration in seconds.
  runMark(m: Mark, i: number, startsAt: number, pace: number): number {
    const op = { ...((m.op as Op) ?? {}) };
    if (op.op === "turn") return 0;
    const call = `${op.op}(${op.id === undefined || op.id === "" ? "" : JSON.stringify(op.id)})`;
    const result: EditResult = { op: op.op, ok: true };
    const at = Math.max(0, startsAt - this.#s.edit.now());
    let dur = 0;
    try {
      if (!PROGRAM_EDITS.has(String(op.op))) fail(`not an edit a program can make: ${op.op}`);
      const end = this.#core(op, this.#describe().parts, null, { at, pace, index: i }, result);
      dur = Math.max(0, end - at);
    } catch (e) {
      result.ok = false;
      result.error = e instanceof Error ? e.message : String(e);
    }
    m.ok = result.ok;
    m.error = result.error ?? null;
    m.touched = result.touched ?? [];
    m.dur = Number(dur.toFixed(3));
    if (!result.ok) this.#s.report.warnings.push(`${call} changed nothing: ${result.error}`);
    else if (result.warning) this.#s.report.warnings.push(`${call}: ${result.warning}`);
    this.log.push({ result: { ...result, dur: m.dur as number }, at: performance.now() });
    return result.ok ? dur : 0;
  }

  // Before an edit mark is drawn: its estimate for the pacer and what it takes off the paper.
  planMark(m: Mark, i: number): { reset?: boolean; forget?: number[] } | null {
    const op = (m.op as Op) ?? {};
    let touched: number[] = [];
    if (op.op === "startOver") {
      this.#d.marks.forEach((x, k) => { if (k < i && x.do !== "edit" && x.__erased !== true) touched.push(k); });
    } else {
      try {
        touched = resolveIds(op.id ?? op.ids ?? op.target, this.#describe().parts, this.#mark, (k) => k < i || k >= EDIT_BASE).marks;
      } catch {
        touched = [];
      }
    }
    m._est = editEstimate(op, touched.map((k) => this.#mark(k)!));
    if (op.op === "startOver") return { reset: true };
    if (op.op === "erase") return { forget: touched };
    return null;
  }

  // --- the screen under the drawing and the user's cards -------------------------------------

  #exists = (i: number) => {
    const m = this.#mark(i);
    return !!m && m.do !== "edit" && m.__erased !== true;
  };

  // Every mark of the drawing or of edits that is drawn and not erased, in order.
  #visible(): number[] {
    const out: number[] = [];
    for (let i = 0; i < this.#d.marks.length; i++) if (this.#exists(i) && this.#drawn(i)) out.push(i);
    for (let i = EDIT_BASE; i < this.#next; i++) if (this.#exists(i) && this.#drawn(i)) out.push(i);
    return out;
  }

  #cardTest() {
    const boxes: Box[] = [];
    for (const i of this.#visible()) {
      const b = isCardMark(this.#mark(i)!) ? this.#box(i) : null;
      if (b) boxes.push(b);
    }
    return onCardTest(boxes);
  }

  #sitsOnCard(i: number, test: ReturnType<typeof onCardTest>): boolean {
    if (this.#scroll.knownOnCard(i)) return true;
    const b = this.#box(i);
    return !!test && !!b && test(b, this.#mark(i)!);
  }

  static #inkless(m: Mark) {
    return m.do === "dot" && m.fillAlpha === 0 && m.outline === false;
  }

  visibleCount() { return this.#visible().length; }
  inkCount() { return this.#visible().filter((i) => !Editor.#inkless(this.#mark(i)!)).length; }
  inkCountWithWaiting() {
    const waiting = this.#d.marks.filter((m, i) => !this.#drawn(i) && m.do !== "edit" && m.__erased !== true && m.__skip !== true && !Editor.#inkless(m)).length;
    return this.inkCount() + waiting;
  }

  #userCardOf(i: number) { return this.#userCards.findIndex((c) => c.has(i)); }

  #makeUserCard(marks: number[]) {
    for (const c of this.#userCards) for (const i of marks) c.delete(i);
    this.#userCards = this.#userCards.filter((c) => c.size > 0);
    this.#userCards.push(new Set(marks));
  }

  // The screen under a finished drawing changed: only cards and what is on them stay.
  keepNotesOnly() {
    const visible = this.#visible();
    const test = this.#cardTest();
    if (!test) return { kept: 0, dropped: 0 };
    const gone = visible.filter((i) => {
      const m = this.#mark(i)!;
      return !isCardMark(m) && m.role !== "tie" && (this.#scroll.scrolled(i) || !this.#sitsOnCard(i, test));
    });
    this.dropNow(gone);
    return { kept: visible.length - gone.length, dropped: gone.length };
  }

  // The screen changed while the answer was told: what points at it goes.
  dropPointing() {
    const visible = this.#visible();
    const test = this.#cardTest();
    const gone = visible.filter((i) => pointsAtScreen(this.#mark(i)!) && (this.#scroll.scrolled(i) || !this.#sitsOnCard(i, test)));
    this.dropNow(gone);
    return { dropped: gone.length, left: visible.length - gone.length };
  }

  scrollScreenMarks(id: unknown, x: unknown, y: unknown, region: unknown, opts?: { lost?: unknown; sx?: unknown; sy?: unknown }) {
    return this.#scroll.scrollScreenMarks(id, x, y, region, opts ?? {});
  }
  scrollBeforeDraw(m: Mark, i: number) { this.#scroll.scrollBeforeDraw(m, i); }
  scrollShiftAt(x: number, y: number) { return this.#scroll.scrollShiftAt(x, y); }
  newScrollTurn(firstMark: unknown) { this.#scroll.newScrollTurn(firstMark); }
  setTurnScrollBase(id: unknown, x: unknown, y: unknown) { this.#scroll.setTurnScrollBase(id, x, y); }
  forgetScrollArea(id: unknown) { return this.#scroll.forgetScrollArea(id); }
  resetScrollAreas() { return this.#scroll.resetScrollAreas(); }
  scrollRecord(i: number) { return this.#scroll.records.get(i) ?? null; }

  screenMarkCount() {
    const test = this.#cardTest();
    return this.#visible().filter((i) => {
      const m = this.#mark(i)!;
      if (this.#scroll.knownOnCard(i) || !ridesTheScreen(m)) return false;
      return this.#scroll.scrolled(i) || !this.#sitsOnCard(i, test);
    }).length;
  }

  cardsNow(): (Card & { nodes: Element[] })[] {
    const cards = groupCards({
      visible: this.#visible(), mark: (i) => this.#mark(i)!, box: this.#box, scrolled: (i) => this.#scroll.scrolled(i),
      userCard: (i) => this.#userCardOf(i), zoomed: (i) => this.#beforeZoom.has(i),
    });
    return cards.map((c) => ({
      ...c,
      nodes: c.marks.flatMap((i) => (this.#s.NODES[i] ?? []).filter((n) => n.isConnected && !this.#s.meta(n)?.gone)),
    }));
  }

  #listed(ms: unknown): number[] {
    const list = Array.isArray(ms) ? ms : [];
    return Array.from(new Set(list.filter((i): i is number => Number.isInteger(i) && this.#exists(i))));
  }

  moveMarks(ms: unknown, dx: unknown, dy: unknown): number {
    const x = Number.isFinite(dx) ? (dx as number) : 0, y = Number.isFinite(dy) ? (dy as number) : 0;
    if (x === 0 && y === 0) return 0;
    const marks = this.#listed(ms).filter(this.#drawn);
    for (const i of marks) {
      const m = this.#mark(i)!;
      const [k, tx, ty] = (Array.isArray(m.__xf) ? m.__xf : [1, 0, 0]) as Transform;
      m.__xf = [k, tx + x, ty + y];
      this.#s.edit.placeNodes(this.#s.NODES[i] ?? [], m.__xf as Transform);
    }
    if (marks.length) this.#makeUserCard(marks);
    return marks.length;
  }

  dropMarks(ms: unknown): number {
    const marks = this.#listed(ms);
    const stages = new Set(marks.map((i) => this.#mark(i)!).filter((m) => m.do === "stage3d").map((m) => m.id));
    const built = this.#visible().filter((i) => stages.has(this.#mark(i)!.stage as never) && !marks.includes(i));
    const all = [...marks, ...built];
    this.dropNow(all);
    return all.length;
  }

  zoomMarks(ms: unknown, to: unknown): number {
    const marks = this.#listed(ms).filter(this.#drawn);
    const zoom = Array.isArray(to) ? to.map((v) => (Number.isFinite(v) ? (v as number) : 0)) : null;
    for (const i of marks) {
      const m = this.#mark(i)!;
      if (zoom) {
        if (!this.#beforeZoom.has(i)) this.#beforeZoom.set(i, m.__xf);
        const [a, b, c] = (Array.isArray(this.#beforeZoom.get(i)) ? this.#beforeZoom.get(i) : [1, 0, 0]) as Transform;
        const k = zoom[0] || 1;
        m.__xf = [a * k, k * b + (zoom[1] ?? 0), k * c + (zoom[2] ?? 0)];
      } else {
        if (!this.#beforeZoom.has(i)) continue;
        const old = this.#beforeZoom.get(i);
        this.#beforeZoom.delete(i);
        if (old === undefined) delete m.__xf;
        else m.__xf = old;
      }
      this.#s.edit.moveNodes(this.#s.NODES[i] ?? [], (m.__xf as Transform) ?? [1, 0, 0], 0, 0.4);
    }
    if (zoom && marks.length) this.#makeUserCard(marks);
    return marks.length;
  }

  // Which part is at a card point: the one that drew the tapped element, else the smallest around it.
  hit(x: number, y: number, el?: Element | null): string | null {
    let drew: number | undefined;
    for (let e: Element | null = el ?? null; e && drew === undefined; e = e.parentElement) drew = this.#s.meta(e)?.index;
    const parts = this.partsNow({ drawnOnly: true }).map((p) => ({ id: p.id, marks: p.marks as number[] }));
    return hitPart(parts, x, y, (marks) => this.#groupBox(marks), drew);
  }

  // Erases marks at once with the brisk sweep, for good.
  dropNow(marks: number[]) {
    this.#erase(marks, 0, { brisk: true });
    for (const i of marks) {
      const m = this.#mark(i);
      if (m) m.__dropped = true;
    }
  }
}
