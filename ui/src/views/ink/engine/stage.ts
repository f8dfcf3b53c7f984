// The 3D stage of the ink overlay (global zanvelStage): draws the scene3d, part3d, label3d and
// motion3d elements the renderer leaves below the drawing host as see-through glowing figures,
// with WebGL on canvases laid over the page.
import {
  apply, approach, camera, framing, multiply, partMatrix, stackLabels, type Framing, type Mat4, type Motion, type StagePart, type V3,
} from "./stage-math";

interface Mesh { positions: Float32Array; normals: Float32Array; indices: Uint32Array; samples: Float32Array }
interface GpuMesh { position: WebGLBuffer; normal: WebGLBuffer; index: WebGLBuffer; count: number; samples: V3[] }

interface PartState extends StagePart {
  id: string;
  kind: string;
  mesh: GpuMesh | null;
  colour: [number, number, number];
  strength: number;
  parentId: string | null;
}

interface LabelState { el: HTMLElement; born: number; follow: string | null; point: V3; size: number }

interface Stage {
  id: string;
  canvas: HTMLCanvasElement;
  layer: HTMLElement;
  gl: WebGLRenderingContext;
  program: WebGLProgram;
  camera: { tilt?: number; fov?: number; spin?: number };
  born: number;
  ink: string;
  parts: Map<string, PartState>;
  meshes: Map<string, GpuMesh | null>;
  motions: (Motion & { target: string })[];
  labels: LabelState[];
  seen: Framing;
  goal: Framing;
  box: { x: number; y: number; w: number; h: number };
  k: number;
}

const VERTEX = `attribute vec3 p; attribute vec3 n; uniform mat4 model, view, proj; varying vec3 vn; varying vec3 vw; varying vec3 ve;
uniform vec3 eye;
void main() { vec4 w = model * vec4(p, 1.0); vw = w.xyz; vn = normalize(mat3(model) * n); ve = normalize(eye - w.xyz); gl_Position = proj * view * w; }`;
const FRAGMENT = `precision mediump float; varying vec3 vn; varying vec3 vw; varying vec3 ve; uniform vec3 colour; uniform float strength, time;
void main() {
  float rim = pow(1.0 - abs(dot(normalize(vn), ve)), 2.0);
  float scan = 0.78 + 0.22 * sin(52.0 * vw.y - 2.6 * time);
  float sweep = smoothstep(0.985, 1.0, 0.5 + 0.5 * sin(2.4 * vw.y - 1.1 * time));
  float a = clamp((0.16 + 0.95 * rim + 0.4 * sweep) * scan * strength, 0.0, 1.0);
  vec3 c = mix(colour, vec3(1.0), rim * 0.5 + sweep * 0.5);
  gl_FragColor = vec4(c * a, a);
}`;

const BACKGROUND = "radial-gradient(closest-side at 50% 52%, rgba(5,9,18,.86), rgba(5,9,18,.74) 52%, rgba(5,9,18,.3) 82%, rgba(5,9,18,0) 100%)";
const page = globalThis as unknown as Record<string, unknown>;
let logged = false;

function log(line: string) {
  if (logged) return;
  logged = true;
  const f = page.zanvelInkLog;
  if (typeof f === "function") (f as (l: string) => void)(line);
}

function hexColour(c: unknown): [number, number, number] | null {
  if (typeof c !== "string" || !/^#[0-9a-fA-F]{6}$/.test(c)) return null;
  return [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16) / 255) as [number, number, number];
}

const secondsOf = (text: string | null, which: 0 | 1): number | null => {
  const m = /([\d.]+)s\s+\S+\s+(-?[\d.]+)s/.exec(text ?? "");
  return m ? Number(m[which + 1]) : null;
};

const animationOf = (el: Element) => (el as HTMLElement).style?.animation || el.getAttribute("style") || "";

export function makeStage(doc: Document = document) {
  const stages = new Map<string, Stage>();
  const seen = new WeakSet<Element>();
  let observer: MutationObserver | null = null;
  const now = () => performance.now() / 1000;

  function compile(gl: WebGLRenderingContext): WebGLProgram | null {
    const shader = (type: number, src: string) => {
      const s = gl.createShader(type)!;
      gl.shaderSource(s, src);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    if (!program) return null;
    gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
  }

  function ring(layer: HTMLElement, width: number, bottom: number, opacity: number, ink: string) {
    const r = doc.createElement("div");
    r.style.cssText = `position:absolute;left:${(100 - width) / 2}%;width:${width}%;bottom:${bottom}%;height:${0.16 * width}%;` +
      `border:1px solid ${ink};border-radius:50%;opacity:${opacity};box-shadow:0 0 14px ${ink}, inset 0 0 10px ${ink};`;
    layer.appendChild(r);
  }

  function open(el: Element): Stage | null {
    const canvasSize = (el.getAttribute("data-canvas") ?? "1280 800").split(" ").map(Number);
    const view = doc.defaultView!;
    const k = view.innerWidth / (canvasSize[0] || 1280);
    const num = (name: string) => Number(el.getAttribute(name)) || 0;
    const box = { x: num("x") * k, y: num("y") * k, w: num("width") * k, h: num("height") * k };
    const ratio = view.devicePixelRatio || 1;
    const canvas = doc.createElement("canvas");
    canvas.width = Math.round(box.w * ratio);
    canvas.height = Math.round(box.h * ratio);
    const place = `position:absolute;left:${box.x}px;top:${box.y}px;width:${box.w}px;height:${box.h}px;pointer-events:none;`;
    canvas.style.cssText = place + `background:${BACKGROUND};`;
    const layer = doc.createElement("div");
    layer.style.cssText = place + "overflow:visible;";
    const ink = typeof page.zanvelInkColour === "string" ? (page.zanvelInkColour as string) : "#FFFFFF";
    ring(layer, 62, 9, 0.55, ink);
    ring(layer, 44, 11.5, 0.3, ink);
    doc.body.appendChild(canvas);
    doc.body.appendChild(layer);
    const gl = canvas.getContext("webgl", { alpha: true, premultipliedAlpha: true, antialias: true });
    const program = gl ? compile(gl) : null;
    if (!gl || !program) {
      log("3D is off: the overlay got no WebGL context");
      canvas.remove();
      layer.remove();
      return null;
    }
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.CULL_FACE);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE);
    gl.getExtension("OES_element_index_uint");
    let cam = {};
    try {
      cam = JSON.parse(el.getAttribute("data-camera") ?? "{}");
    } catch {
      cam = {};
    }
    const empty = framing([]);
    return {
      id: el.getAttribute("id") ?? "", canvas, layer, gl, program, camera: cam, born: now(), ink, parts: new Map(), meshes: new Map(),
      motions: [], labels: [], seen: empty, goal: empty, box, k,
    };
  }

  function upload(gl: WebGLRenderingContext, mesh: Mesh): GpuMesh {
    const buffer = (target: number, data: ArrayBufferView) => {
      const b = gl.createBuffer()!;
      gl.bindBuffer(target, b);
      gl.bufferData(target, data, gl.STATIC_DRAW);
      return b;
    };
    const samples: V3[] = [];
    for (let i = 0; i < mesh.samples.length; i += 3) samples.push([mesh.samples[i], mesh.samples[i + 1], mesh.samples[i + 2]]);
    return {
      position: buffer(gl.ARRAY_BUFFER, mesh.positions), normal: buffer(gl.ARRAY_BUFFER, mesh.normals),
      index: buffer(gl.ELEMENT_ARRAY_BUFFER, mesh.indices), count: mesh.indices.length, samples,
    };
  }

  function bornAt(el: Element) {
    return now() + Math.max(0, secondsOf(animationOf(el), 1) ?? 0);
  }

  function addPart(stage: Stage, el: Element) {
    let data: Record<string, unknown>;
    try {
      data = JSON.parse(el.getAttribute("data-part") ?? "{}");
    } catch {
      return;
    }
    const id = String(data.id ?? "");
    const kind = String(data.kind ?? "");
    const recipe = typeof data.recipe === "string" ? data.recipe : JSON.stringify(data.params ?? {});
    const key = `${kind} ${recipe}`;
    if (kind !== "group" && !stage.meshes.has(key)) {
      try {
        const build = page.inkBuild as (k: string, r: string) => Mesh;
        stage.meshes.set(key, upload(stage.gl, build(kind, recipe)));
      } catch (e) {
        log(`3D part ${kind} was not built: ${e instanceof Error ? e.message : String(e)}`);
        stage.meshes.set(key, null);
      }
    }
    const material = (data.material ?? {}) as Record<string, unknown>;
    const own = hexColour(material.color ?? material.tint);
    const ink = hexColour(stage.ink) ?? [1, 1, 1];
    const colour = own ? (own.map((c, i) => 0.6 * c + 0.4 * ink[i]) as [number, number, number]) : ink;
    const mat = String(material.mat ?? "");
    const strength = mat === "glow" || material.emissive ? 1.5 : mat === "glass" || mat === "water" ? 0.6 : 1;
    const grow = secondsOf(animationOf(el), 0) ?? 0.3;
    stage.parts.set(id, {
      id, kind, mesh: kind === "group" ? null : stage.meshes.get(key) ?? null, colour, strength,
      at: data.at as V3, rotate: data.rotate as V3, scale: data.scale as number, born: bornAt(el), grow,
      parentId: typeof data.parent === "string" ? data.parent : null,
    });
    stage.goal = goalFraming(stage);
  }

  function motionsFor(stage: Stage, id: string) {
    return stage.motions.filter((m) => m.target === id);
  }

  function linked(stage: Stage, p: PartState): PartState {
    if (p.parentId && stage.parts.has(p.parentId)) p.parent = stage.parts.get(p.parentId)!;
    return p;
  }

  function goalFraming(stage: Stage): Framing {
    const pts: V3[] = [];
    for (const p of stage.parts.values()) {
      if (!p.mesh) continue;
      const m = partMatrix(linked(stage, p), motionsFor(stage, p.id), p.born + 100, true);
      for (const s of p.mesh.samples) pts.push(apply(m, s));
    }
    return framing(pts);
  }

  function addLabel(stage: Stage, el: Element) {
    let data: Record<string, unknown>;
    try {
      data = JSON.parse(el.getAttribute("data-label") ?? "{}");
    } catch {
      return;
    }
    const size = (Number(el.getAttribute("font-size")) || 19) * stage.k;
    const span = doc.createElement("div");
    span.textContent = String(data.text ?? "");
    span.style.cssText = `position:absolute;white-space:nowrap;transform:translate(-50%,-100%);font:800 ${size}px 'Zanvel Hand',ui-monospace,monospace;` +
      `color:${stage.ink};text-shadow:0 0 6px rgba(5,9,18,.95), 0 1px 2px rgba(5,9,18,.9), 0 0 14px ${stage.ink}55;opacity:0;transition:opacity .25s;`;
    stage.layer.appendChild(span);
    stage.labels.push({ el: span, born: bornAt(el), follow: typeof data.follow === "string" ? data.follow : null, point: (data.point as V3) ?? [0, 0, 0], size });
  }

  function sync() {
    const host = doc.getElementById("stage");
    if (!host) return;
    for (const el of Array.from(host.querySelectorAll("scene3d"))) {
      if (seen.has(el)) continue;
      seen.add(el);
      const stage = open(el);
      if (stage) stages.set(stage.id, stage);
    }
    if (stages.size > 0) wake();
    for (const el of Array.from(host.querySelectorAll("part3d, label3d, motion3d"))) {
      if (seen.has(el)) continue;
      const stage = stages.get(el.getAttribute("data-stage") ?? "");
      if (!stage) continue;
      seen.add(el);
      const tag = el.tagName.toLowerCase();
      if (tag === "part3d") addPart(stage, el);
      else if (tag === "label3d") addLabel(stage, el);
      else {
        try {
          const op = JSON.parse(el.getAttribute("data-op") ?? "{}");
          stage.motions.push({ ...op, born: bornAt(el) });
          stage.goal = goalFraming(stage);
        } catch {
          // A motion that does not read is passed over.
        }
      }
    }
  }

  function drawStage(stage: Stage, t: number) {
    const { gl, program } = stage;
    stage.seen = approach(stage.seen, stage.goal);
    const aspect = stage.canvas.width / Math.max(1, stage.canvas.height);
    const age = t - stage.born;
    const cam = camera(stage.seen, stage.camera, aspect, age);
    gl.viewport(0, 0, stage.canvas.width, stage.canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.useProgram(program);
    const u = (name: string) => gl.getUniformLocation(program, name);
    gl.uniformMatrix4fv(u("view"), false, cam.view);
    gl.uniformMatrix4fv(u("proj"), false, cam.projection);
    gl.uniform3fv(u("eye"), cam.eye);
    gl.uniform1f(u("time"), age);
    const p = gl.getAttribLocation(program, "p"), n = gl.getAttribLocation(program, "n");
    for (const part of stage.parts.values()) {
      if (!part.mesh || t < part.born) continue;
      const model = partMatrix(linked(stage, part), motionsFor(stage, part.id), t);
      const g = Math.min(1, (t - part.born) / 0.6);
      const flicker = g < 1 ? 0.55 + 0.45 * Math.sin(70 * t) * (1 - g) + 0.45 * g : 1;
      gl.uniformMatrix4fv(u("model"), false, model);
      gl.uniform3fv(u("colour"), part.colour);
      gl.uniform1f(u("strength"), part.strength * flicker);
      gl.bindBuffer(gl.ARRAY_BUFFER, part.mesh.position);
      gl.enableVertexAttribArray(p);
      gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 0, 0);
      gl.bindBuffer(gl.ARRAY_BUFFER, part.mesh.normal);
      gl.enableVertexAttribArray(n);
      gl.vertexAttribPointer(n, 3, gl.FLOAT, false, 0, 0);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, part.mesh.index);
      gl.drawElements(gl.TRIANGLES, part.mesh.count, gl.UNSIGNED_INT, 0);
    }
    placeLabels(stage, t, multiply(cam.projection, cam.view));
  }

  function placeLabels(stage: Stage, t: number, viewProj: Mat4) {
    const born = (l: LabelState) => {
      const part = l.follow ? stage.parts.get(l.follow) : undefined;
      return t >= l.born && (!part || t >= part.born);
    };
    const shown = stage.labels.filter(born).map((l) => {
      let point = l.point;
      const part = l.follow ? stage.parts.get(l.follow) : undefined;
      if (part?.mesh) {
        const m = partMatrix(linked(stage, part), motionsFor(stage, part.id), part.born + 100, true);
        const pts = part.mesh.samples.map((s) => apply(m, s));
        const top = Math.max(...pts.map((q) => q[1]));
        const origin = apply(m, [0, 0, 0]);
        point = [origin[0], top + 0.06, origin[2]];
      }
      const clip = [0, 1, 2, 3].map((r) => viewProj[r] * point[0] + viewProj[4 + r] * point[1] + viewProj[8 + r] * point[2] + viewProj[12 + r]);
      const x = ((clip[0] / clip[3] + 1) / 2) * stage.box.w;
      const y = ((1 - clip[1] / clip[3]) / 2) * stage.box.h;
      return { label: l, x, y, width: l.el.offsetWidth, size: l.size };
    });
    stackLabels(shown).forEach((placed, k) => {
      const el = shown[k].label.el;
      el.style.left = `${placed.x}px`;
      el.style.top = `${placed.y}px`;
      el.style.opacity = "1";
    });
  }

  function frame() {
    const t = now();
    for (const stage of stages.values()) drawStage(stage, t);
  }

  // Frames run only while a stage is shown; with none the page sleeps until sync opens one.
  let looping = false;
  function loop() {
    if (stages.size === 0) {
      looping = false;
      return;
    }
    frame();
    const view = doc.defaultView;
    if (doc.hidden || !view || typeof view.requestAnimationFrame !== "function") setTimeout(loop, 100);
    else view.requestAnimationFrame(loop);
  }
  function wake() {
    if (looping) return;
    looping = true;
    loop();
  }

  return {
    attach() {
      const host = doc.getElementById("stage");
      if (!host || observer) return;
      observer = new MutationObserver(sync);
      observer.observe(host, { childList: true, subtree: true });
      sync();
    },
    clear() {
      for (const stage of stages.values()) {
        stage.canvas.remove();
        stage.layer.remove();
      }
      stages.clear();
    },
    start: wake,
    sync,
    frame,
    get stages() { return stages; },
  };
}
