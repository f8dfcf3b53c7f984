// Checks of the ink card surface, editor and live drawing that run inside a page with
// /ink/engine.js, the same in every browser: inkChecks() resolves to [{ name, ok, got }].
(() => {
  const host = () => {
    let el = document.getElementById("ink-checks");
    if (!el) {
      el = document.createElement("div");
      el.id = "ink-checks";
      document.body.appendChild(el);
    }
    el.innerHTML = "";
    return el;
  };
  const points = (path) => {
    const nums = (path.getAttribute("d").match(/-?\d+(?:\.\d+)?(?:e[-+]?\d+)?/gi) ?? []).map(Number);
    return Array.from({ length: nums.length / 2 }, (_, k) => [nums[2 * k], nums[2 * k + 1]]);
  };
  const near = (a, b, tol) => Math.abs(a - b) <= tol;
  // The box [x0, y0, x1, y1] the page lays an element out in, from a copy of it shown in the card.
  const pageBox = (s, e) => {
    const copy = e.cloneNode(true);
    copy.removeAttribute("class");
    s.svg.appendChild(copy);
    const b = copy.getBBox();
    copy.remove();
    return [b.x, b.y, b.x + b.width, b.y + b.height];
  };
  const card = (marks, spec = {}) => {
    const s = ZanvelDraw.surfaceFor(spec, host());
    s.draw(marks);
    s.edit.settle();
    return s;
  };
  const jobs = {
    attribute: (code, w, h) => ZanvelDraw.sandboxJob({ type: "attrib", code, w, h }).then((r) => r.stmts),
    exec: (base, code, w, h, budgetMs) => ZanvelDraw.sandboxJob({ type: "exec", base, code, w, h, budgetMs }),
  };

  const checks = {
    "a sharp rect runs past its start": () => {
      const s = card([{ do: "rect", at: [20, 20], w: 100, h: 50 }]);
      const line = points(s.MASKS[0][0]);
      const end = line[line.length - 1];
      return [near(end[0], 26, 1) && near(end[1], 21, 1), end];
    },
    "a two-point line is straight": () => {
      const s = card([{ do: "line", pts: [[10, 10], [210, 10]] }]);
      const line = points(s.MASKS[0][0]);
      return [line.every(([, y]) => near(y, 10, 0.06)), line.length];
    },
    "a bend above 0.6 is cut and warned": () => {
      const s = card([{ do: "arrow", id: "a1", pts: [[100, 100], [200, 100]], bend: 0.9 }]);
      const r = s.finish();
      const low = Math.max(...points(s.MASKS[0][0]).map(([, y]) => y));
      return [near(low - 100, 60, 1.5) && r.warnings.includes("a1: bend 0.9 is too strong, used 0.6"), [low, r.warnings]];
    },
    "caps take hair spaces and tiny words are raised": () => {
      const s = card([{ do: "text", at: [20, 40], text: "the best", style: "caps" }, { do: "text", id: "t", at: [20, 120], text: "tiny", size: 9 }]);
      const caps = s.NODES[0][0].textContent, size = s.NODES[1][0].getAttribute("font-size");
      return [caps === Array.from("THE BEST").join("\u200A") && size === "13", [caps, size]];
    },
    "words waiting to be written are not displayed, and their boxes are those the page lays out": () => {
      const texts = [
        { text: "a short row" }, { text: "Save", anchor: "middle" }, { text: "VAW fjord", style: "serif", anchor: "end" },
        { text: "the best", style: "caps" }, { text: "Heading", style: "title" }, { text: "small print", style: "body", baseline: "hanging" },
        { text: "11", style: "ui", weight: 700, baseline: "middle" }, { text: "Export is here", size: 31.5, baseline: "alphabetic" },
        { text: "one line that wraps onto a second and a third", wrap: 150 }, { text: "spaces  the page  collapses" },
        // Letters from a fallback font can make chromium's line a unit taller than the words' font.
        { text: "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", tall: 1 },
      ];
      const got = [];
      let ok = true;
      for (const width of [400, 800, 600]) {
        const s = ZanvelDraw.surfaceFor({ w: 400, h: 300 }, host(), { width, now: () => 0 });
        s.draw([{ do: "dot", at: [5, 5], r: 2 }, ...texts.map(({ tall, ...t }, k) => ({ do: "text", at: [200, 20 + 26 * k], place: false, ...t }))]);
        texts.forEach((t, k) => {
          const e = s.NODES[k + 1][0];
          const worked = s.edit.domBox(k + 1);
          const page = pageBox(s, e);
          const hidden = reduced() || getComputedStyle(e).display === "none";
          const same = worked && worked.every((v, c) => near(v, page[c], c % 2 ? t.tall ?? 0.05 : 0.05));
          if (!hidden || !same) ok = false;
          if (!same) got.push([width, t.text, worked, page]);
        });
      }
      return [ok, got];
    },
    "shapes waiting for their animation are not displayed, and their boxes are those the page lays out": () => {
      const marks = [
        { do: "line", pts: [[20, 20], [180, 60]] }, { do: "rect", at: [30, 80], w: 120, h: 40, fill: "butter" },
        { do: "circle", at: [260, 60], r: 30, fill: "sun" }, { do: "dot", at: [320, 120], r: 5 },
        { do: "highlight", at: [40, 150], w: 160, h: 20 }, { do: "arrow", pts: [[220, 200], [360, 260]], bend: 0.3 },
        // Curves are laid out as a copy.
        { do: "path", d: "M20 240 Q 80 180 140 240 T 260 240", fill: "mint" },
      ];
      const s = ZanvelDraw.surfaceFor({ w: 400, h: 300 }, host(), { now: () => 0 });
      s.draw([{ do: "dot", at: [5, 5], r: 2 }, ...marks]);
      const got = [];
      let ok = true;
      marks.forEach((m, k) => {
        const nodes = s.NODES[k + 1].filter((n) => n.getAttribute("data-halo") !== "1");
        let page = null;
        for (const n of nodes) {
          const r = pageBox(s, n);
          if (!(r[2] > r[0] || r[3] > r[1])) continue;
          page = page ? [Math.min(page[0], r[0]), Math.min(page[1], r[1]), Math.max(page[2], r[2]), Math.max(page[3], r[3])] : r;
        }
        const worked = s.edit.domBox(k + 1);
        const hidden = reduced() || nodes.every((n) => getComputedStyle(n).display === "none");
        const same = worked && page && worked.every((v, c) => near(v, page[c], 0.01));
        if (!hidden || !same) ok = false;
        if (!hidden || !same) got.push([m.do, hidden, worked, page]);
      });
      return [ok, got];
    },
    "words measured while their font loads are measured again in it once it is in": async () => {
      const face = new FontFace("Zanvel Hand", "url(/ink/hand.woff2)", { weight: "100 900" });
      document.fonts.add(face);
      try {
        const loaded = face.load();
        const s = ZanvelDraw.surfaceFor({ w: 400, h: 300 }, host(), { now: () => 0 });
        s.draw([{ do: "dot", at: [5, 5], r: 2 }, { do: "text", at: [20, 60], text: "wide words here", place: false }]);
        const status = document.fonts.status;
        const before = s.edit.domBox(1);
        await loaded;
        await document.fonts.ready;
        const after = s.edit.domBox(1);
        const page = pageBox(s, s.NODES[1][0]);
        const same = (box) => box.every((v, c) => near(v, page[c], 0.05));
        return [status === "loading" && !same(before) && same(after), { status, before, after, page }];
      } finally {
        document.fonts.delete(face);
      }
    },
    // The cards of a document share one canvas and the widths it measured, each in the fonts the
    // document had then: a card drawn once a font is in, and one drawn once it is gone again,
    // measures its words in the fonts it is laid out in, not in those an earlier card measured.
    "a later card measures its words in the document's fonts as they are now": async () => {
      const box = () => {
        const s = ZanvelDraw.surfaceFor({ w: 400, h: 300 }, host(), { now: () => 0 });
        // The interface face falls back on a proportional one, which parts its words from the hand.
        s.draw([{ do: "dot", at: [5, 5], r: 2 }, { do: "text", at: [20, 60], text: "wide words here", style: "ui", place: false }]);
        const worked = s.edit.domBox(1), page = pageBox(s, s.NODES[1][0]);
        return { worked, page, same: !!worked && worked.every((v, c) => near(v, page[c], 0.05)) };
      };
      const before = box();
      const face = new FontFace("Zanvel Hand", "url(/ink/hand.woff2)", { weight: "100 900" });
      document.fonts.add(face);
      try {
        await face.load();
        await document.fonts.ready;
        const loaded = box();
        document.fonts.delete(face);
        const after = box();
        // The two fonts part these words by more than a box may be off.
        const moved = (a, b) => Math.abs(a.page[2] - a.page[0] - (b.page[2] - b.page[0])) > 1;
        return [before.same && loaded.same && after.same && moved(loaded, before) && !moved(after, before), { before, loaded, after }];
      } finally {
        document.fonts.delete(face);
      }
    },
    "ink stays readable over a dark screen": () => {
      globalThis.__lumFor = () => 0.1;
      try {
        const s = card([{ do: "text", at: [20, 40], text: "blue", tone: "#1F5FCC" }, { do: "dot", at: [60, 60], r: 4, tone: "#1F5FCC" }], { surface: "none" });
        const words = s.NODES[0][0].getAttribute("fill"), dot = s.NODES[1][0].getAttribute("fill");
        return [words === "#6d97de" && dot === "#1F5FCC", [words, dot]];
      } finally {
        delete globalThis.__lumFor;
      }
    },
    "a window grows to hold a row below it": () => {
      const s = card([
        { do: "window", at: [20, 20], w: 200, h: 100, pad: 10, header: 0, inner: [30, 30, 180, 80] },
        { do: "text", at: [30, 140], text: "a row just below", place: false },
      ]);
      return [Number(s.MK[0].h) > 125 && s.NODES[0][0].getAttribute("height") === String(s.MK[0].h), s.MK[0].h];
    },
    "a word crossed by a line moves off it": () => {
      const s = card([{ do: "line", pts: [[200, 150], [330, 150]], size: 8 }, { do: "text", at: [240, 156], text: "crossed" }]);
      const t = s.NODES[1][0].getAttribute("transform") || "";
      return [t.startsWith("translate("), t];
    },
    "words drawn in one batch land as when drawn one by one": () => {
      const marks = () => [
        { do: "text", at: [100, 100], text: "Save" },
        { do: "line", pts: [[60, 95], [300, 95]], size: 8 },
        { do: "text", at: [100, 100], text: "Open" },
        { do: "text", id: "long", at: [40, 200], text: "a label far too long for its box", size: 24, fit: [60, 20] },
        { do: "text", id: "tiny", at: [40, 260], text: "tiny", size: 9 },
        { do: "text", at: [20, 320], text: "a short row" },
        { do: "arrow", pts: [[40, 315], [300, 315]], tieTo: [320, 300, 60, 30] },
        { do: "text", at: [30, 322], text: "over the row" },
      ];
      // Apart from the masks, which each pass's first stroke takes at once.
      const picture = (s) => s.svg.outerHTML.replace(/<mask[\s\S]*?<\/mask>/g, "").replace(/ (style|class|mask)="[^"]*"/g, "").replace(/cd\d+_/g, "");
      const together = ZanvelDraw.surfaceFor({}, host());
      together.draw(marks());
      const batch = { svg: picture(together), warnings: together.finish().warnings, moved: together.NODES.map((n) => n[0].getAttribute("transform")) };
      const apart = ZanvelDraw.surfaceFor({}, host());
      for (const m of marks()) apart.draw([m]);
      const single = { svg: picture(apart), warnings: apart.finish().warnings };
      const ok = batch.svg === single.svg && JSON.stringify(batch.warnings) === JSON.stringify(single.warnings) &&
        batch.moved[0] === null && batch.moved[2] !== null && batch.warnings.some((w) => w.startsWith("long: text shrank"));
      return [ok, { warnings: [batch.warnings, single.warnings], moved: batch.moved, same: batch.svg === single.svg }];
    },
    "the editor recolours a filled circle in purple and undoes it": async () => {
      const s = card([{ do: "circle", at: [100, 100], r: 30, fill: "butter", tone: "ink" }]);
      const drawing = { marks: s.MK.slice(), code: "circle(100, 100, 30, { fill: 'butter', tone: 'ink' })", finished: true };
      const editor = new ZanvelDraw.Editor(s, drawing, { jobs });
      const r = await editor.edit({ op: "recolor", id: "m0", color: "purple" });
      editor.settle();
      const after = [s.MK[0].fill, s.MK[0].tone];
      const u = await editor.undo();
      editor.settle();
      return [r.ok && after[0] === "violet" && after[1] === "#4A3AA8" && u.ok && s.MK[0].fill === "butter", [r, after, s.MK[0].fill]];
    },
    "a live program is drawn through the sandbox": () => new Promise((resolve) => {
      const el = host();
      const handle = ZanvelDraw.live({ w: 400, h: 300, surface: "none" }, el, {
        layout: false,
        onDone: (report) => resolve([report.errors.length === 0 && report.sandboxed === true && el.querySelectorAll("path").length > 1, report]),
      });
      handle.update("rect(20, 20, 100, 60)\ncircle(200, 100, 30)\n", true);
    }),
  };

  checks["render draws what ran before a failing statement and reports it"] = async () => {
    const el = host();
    const report = await ZanvelDraw.render({ w: 400, h: 300, code: "dot(10, 10)\ndot(20, 20)\nnope()\ndot(30, 30)\n" }, el, { layout: false });
    const dots = el.querySelectorAll("circle").length;
    return [dots === 2 && report.errors.some((e) => e.includes("nope")), [dots, report.errors]];
  };
  checks["render draws marks given as data at once"] = () => {
    const el = host();
    const report = ZanvelDraw.render({ w: 400, h: 300, marks: [{ do: "dot", at: [5, 5] }, { do: "rect", at: [20, 20], w: 50, h: 30 }] }, el);
    return [report.marks === 2 && el.querySelectorAll("circle").length === 1 && report.errors.length === 0, report];
  };

  checks["a new turn drops the marks still waiting for their line"] = () => new Promise((resolve) => {
    const el = host();
    const handle = ZanvelDraw.live({ w: 400, h: 300, surface: "none" }, el, { layout: false, pace: "speech", speech: "external" });
    handle.update("say('five dots')\nfor (let i = 0; i < 5; i++) dot(10 + i, 10)\n", true);
    const settled = () => {
      if (handle.timeline.marks.length < 5) return setTimeout(settled, 20);
      const t = handle.continueTurn();
      const dropped = [0, 1, 2, 3, 4].every((i) => handle.placed[i] === undefined);
      resolve([t.keep === 0 && t.start === 5 && t.turn === 2 && t.visible === 0 && t.firstLine === 1 && dropped, t]);
    };
    settled();
  });

  checks["a redraw replaces a part with a fragment's marks and undo brings it back"] = async () => {
    const code = "// Sun\ncircle(100, 100, 30)";
    const s = card([{ do: "circle", at: [100, 100], r: 30, step: 1 }]);
    const drawing = { marks: s.MK.slice(), code, finished: true };
    const editor = new ZanvelDraw.Editor(s, drawing, { jobs });
    const r = await editor.edit({ op: "redraw", id: "p1", code: "```js\nrect(70, 70, 60, 60)\n```" });
    editor.settle();
    const state = editor.stateNow();
    const redrawn = s.MK[0].__erased === true && s.MK[2000].do === "rect" && state.includes("p1 Sun") && state.includes("rect");
    const u = await editor.undo();
    editor.settle();
    return [r.ok && redrawn && u.ok && s.MK[0].__erased === undefined && s.MK[2000].__erased === true, [r, state]];
  };

  const editorCard = (marks, spec = {}) => {
    const s = card(marks, spec);
    const editor = new ZanvelDraw.Editor(s, { marks: s.MK.slice(), code: "", finished: true }, { jobs });
    return { s, editor };
  };

  checks["a ring rides its page 100 up, a paper card stays, and a screen change keeps the card"] = () => {
    const { s, editor } = editorCard([
      { do: "ellipse", role: "ring", at: [200, 300], rx: 40, ry: 20 },
      { do: "rect", role: "paper", at: [600, 100], w: 300, h: 300, fill: "paper" },
      { do: "text", at: [620, 160], text: "a note" },
    ], { w: 1280, h: 800, surface: "none" });
    const before = s.edit.domBox(0);
    const r = editor.scrollScreenMarks("page", 0, -100, [0, 0, 1280, 800]);
    const ring = s.edit.domBox(0), sheet = s.edit.domBox(1);
    const moved = Math.abs(ring[1] - (before[1] - 100)) < 0.5 && sheet[1] > 95 && r.moved === 1 && editor.screenMarkCount() === 1;
    const kept = editor.keepNotesOnly();
    return [moved && kept.dropped === 1 && kept.kept === 2 && editor.visibleCount() === 2, [r, ring, sheet, kept]];
  };
  checks["a screen change without a card keeps nothing and erases nothing"] = () => {
    const { editor } = editorCard([{ do: "ellipse", role: "ring", at: [200, 300], rx: 40, ry: 20 }]);
    const kept = editor.keepNotesOnly();
    return [kept.kept === 0 && editor.visibleCount() === 1, kept];
  };
  checks["a second zoom scales from the place before the first"] = () => {
    const { s, editor } = editorCard([{ do: "rect", role: "paper", at: [100, 100], w: 100, h: 100 }]);
    editor.zoomMarks([0], [2, 10, 0]);
    editor.zoomMarks([0], [3, 0, 0]);
    const zoomed = s.MK[0].__xf.slice();
    const cards = editor.cardsNow();
    editor.zoomMarks([0], null);
    editor.settle();
    return [zoomed.join() === "3,0,0" && s.MK[0].__xf === undefined && cards.length === 1 && cards[0].nodes.length > 0, [zoomed, cards.length]];
  };
  checks["a tap on a small badge inside a large card hits the badge"] = async () => {
    const s = card([
      { do: "rect", role: "paper", at: [100, 100], w: 400, h: 300 },
      { do: "circle", role: "num", at: [150, 150], r: 12 },
    ]);
    const code = "rect(100, 100, 400, 300, { role: 'paper' })\n\ncircle(150, 150, 12, { role: 'num' })\n";
    const editor = new ZanvelDraw.Editor(s, { marks: s.MK.slice(), code, finished: true }, { jobs });
    await editor.parts();
    const inside = editor.hit(150, 150), apart = editor.hit(400, 350), off = editor.hit(900, 700);
    const tapped = editor.hit(400, 350, s.NODES[1][0]);
    return [inside !== null && apart !== null && inside !== apart && off === null && tapped === inside, [inside, apart, off, tapped]];
  };
  checks["a dragged sheet stays its own card where it touches another"] = () => {
    const { editor } = editorCard([
      { do: "rect", role: "paper", at: [100, 100], w: 200, h: 200 },
      { do: "rect", role: "paper", at: [250, 100], w: 200, h: 200 },
    ]);
    const one = editor.cardsNow().length;
    const moved = editor.moveMarks([1], 10, 0);
    const two = editor.cardsNow().length;
    return [one === 1 && moved === 1 && two === 2, [one, moved, two]];
  };

  checks["a live mark drawn after its page scrolled lands where its spot is now"] = () => new Promise((resolve) => {
    const el = host();
    const handle = ZanvelDraw.live({ w: 1280, h: 800, surface: "none" }, el, {
      layout: false,
      onDone: () => {
        handle.settle();
        const ring = handle.drawnBox(0);
        const shift = handle.scrollShiftAt(400, 300);
        resolve([Math.abs((ring[1] + ring[3]) / 2 - 270) < 3 && shift.dy === -30 && handle.screenMarkCount() === 1, [ring, shift]]);
      },
    });
    handle.scrollScreenMarks("page", 0, -30, [0, 0, 1280, 800]);
    handle.update("ellipse(400, 300, 40, 20, { role: 'ring' })\n", true);
  });

  checks["runCode, attribute, runLive and runnablePrefix run in the sandbox and keep what ran before a failure"] = async () => {
    const code = "dot(1, 1)\ndot(2, 2)\nnope()\ndot(3, 3)\n";
    const live = await ZanvelDraw.runLive(code, 400, 300);
    const prefix = await ZanvelDraw.runnablePrefix(code, 400, 300);
    const none = await ZanvelDraw.runnablePrefix("nope()\ndot(1, 1)", 400, 300);
    const whole = await ZanvelDraw.runCode(code, 400, 300);
    const spans = await ZanvelDraw.attribute("dot(1, 1)\ndot(2, 2)\n", 400, 300);
    const ok = live.length === 2 && String(live.error).includes("nope") && prefix.marks === 2 && prefix.code.trim() === "dot(1, 1)\ndot(2, 2)" && none.code === "" && none.marks === 0 && String(whole.error).includes("nope") && spans.length === 2;
    return [ok, [live.length, live.error, prefix, none, whole.error, spans]];
  };
  checks["an attribution of the pieces and 450 statements answers within the job limit"] = async () => {
    const pieces = await (await fetch("/ink/pieces.js")).text();
    const kinds = [(x, y) => `ring(${x}, ${y}, 140, 56, 'Save')`, (x, y) => `underline(${x}, ${y}, 160)`,
      (x, y) => `write(${x}, ${y}, 'Help is here')`, (x, y) => `label(${x}, ${y}, 'Pill')`, (x, y) => `circle(${x}, ${y}, 12)`];
    const lines = Array.from({ length: 450 }, (_, i) => kinds[i % kinds.length](20 + ((i * 37) % 1800), 20 + ((i * 53) % 1000)));
    const code = pieces + "\n" + lines.join("\n") + "\n";
    const spans = await jobs.attribute(code, 1920, 1080);
    const own = spans.slice(-450);
    const ok = own.length === 450 && own.every((s, k) => code.slice(s.s, s.e).trim() === lines[k] && s.n1 > s.n0);
    return [ok, { spans: spans.length, first: own[0] && code.slice(own[0].s, own[0].e).trim() }];
  };
  checks["a sandboxed session answers each update and a later one overtakes a waiting one"] = async () => {
    const session = new ZanvelDraw.Session(400, 300);
    const first = await session.update("dot(1, 1)\n");
    const [a, b] = await Promise.all([session.update("dot(1, 1)\ndot(2, 2)\n"), session.update("dot(1, 1)\ndot(2, 2)\ndot(3, 3)\n", true)]);
    session.stop();
    const after = await session.update("dot(4, 4)");
    const ok = first.marks.length === 1 && a.marks.length + b.marks.length >= 2 && after.error === "the session was stopped" && typeof ZanvelDraw.workerSource === "string" && ZanvelDraw.workerSource.length > 1000;
    return [ok, [first.marks.length, a.marks.length, b.marks.length, after.error]];
  };

  checks["the engine's stream runs its program in the sandbox"] = () => new Promise((resolve) => {
    const stream = new ZanvelDraw.Stream({ w: 400, h: 300, layout: false, onDone: (report) => resolve([stream.sandboxed === true && stream.marks.length === 2 && report.errors.length === 0, [stream.sandboxed, stream.marks.length, report.errors]]) });
    stream.update("dot(1, 1)\ndot(2, 2)\n", true);
  });

  // --- how drawn elements animate ------------------------------------------------------
  const motion = {};
  const WAITING = '[class^="ink-wait-"]';
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const reduced = () => matchMedia("(prefers-reduced-motion: reduce)").matches;
  // A surface drawn without settling, once its elements, all due at once, have their animations.
  const animated = (marks) => new Promise((resolve, reject) => {
    const s = ZanvelDraw.surfaceFor({}, host());
    s.draw(marks);
    const until = performance.now() + 3000;
    const look = () => {
      if (!s.svg.querySelector(WAITING)) resolve(s);
      else if (performance.now() > until) reject(new Error("the elements never got their animations"));
      else setTimeout(look, 10);
    };
    look();
  });
  const carrying = (s, name) => s.svg.querySelector(`[style*="animation:${name} "]`);
  // Pauses an element's animation at `share` of its run after its delay; "delay" seeks inside it.
  const seek = (e, share) => {
    const [a] = e.getAnimations();
    a.pause();
    const t = a.effect.getComputedTiming();
    a.currentTime = share === "delay" ? 0 : t.delay + share * t.activeDuration;
    return a;
  };
  // A stroke's mask and how its paths show.
  const inked = (s, i) => s.NODES[i].filter((n) => n.tagName === "path");
  const look = (s, i) => ({
    maskInPage: s.MASKS[i][0].isConnected, masked: inked(s, i).map((n) => n.hasAttribute("mask")),
    shown: inked(s, i).map((n) => {
      const cs = getComputedStyle(n);
      return cs.display !== "none" && cs.visibility === "visible" ? "visible" : "hidden";
    }),
  });
  const maskless = (s, i) => {
    const l = look(s, i);
    return !l.maskInPage && l.masked.every((m) => !m) && l.shown.every((v) => v === "visible");
  };
  const firstNumber = (text) => (text === "none" ? 1 : parseFloat(text));
  // How much of an element shows, 0 to 1, by what its animation changes.
  const SHOWN = {
    pen: (cs) => 1 - parseFloat(cs.strokeDashoffset),
    fadein: (cs) => parseFloat(cs.opacity),
    marquee: (cs) => parseFloat(cs.opacity),
    pop: (cs) => firstNumber(cs.scale),
    swipe: (cs) => firstNumber(cs.scale),
    write: (cs) => {
      const hidden = /(-?[\d.]+)%/.exec(cs.clipPath.split(" ").slice(1).join(" "));
      return hidden ? 1 - parseFloat(hidden[1]) / 100 : 1;
    },
  };
  const MOVING = [
    ["pen", [{ do: "line", pts: [[10, 10], [210, 10]] }]],
    ["fadein", [{ do: "rect", at: [20, 20], w: 100, h: 50, fill: "butter" }]],
    ["marquee", [{ do: "line", pts: [[10, 10], [120, 10], [120, 80]], dash: 6, marquee: [10, 10, 110, 70] }]],
    ["pop", [{ do: "dot", at: [50, 50], r: 4 }]],
    ["swipe", [{ do: "highlight", at: [40, 40], w: 120, h: 20 }]],
    ["write", [{ do: "text", at: [20, 60], text: "hello there" }]],
  ];
  for (const [name, marks] of MOVING) {
    motion[`"${name}" holds its start, shows part half-way and all at its end, or all at once when motion is reduced`] = async () => {
      const s = await animated(marks);
      if (name === "pen" && reduced()) return [maskless(s, 0), look(s, 0)];
      const e = carrying(s, name);
      const shown = () => SHOWN[name](getComputedStyle(e));
      if (reduced()) return [e.getAnimations().length === 0 && Math.abs(shown() - 1) < 1e-3, shown()];
      const a = seek(e, "delay");
      const got = { name: a.animationName, delayed: shown() };
      seek(e, 0.5);
      got.half = shown();
      seek(e, 1);
      got.end = shown();
      const ok = got.name === name && Math.abs(got.delayed) < 1e-3 && got.half > 0.02 && got.half < 0.98 && Math.abs(got.end - 1) < 1e-3;
      return [ok, got];
    };
  }

  motion["a dot pops about its own centre and a band swipes from its left"] = async () => {
    if (reduced()) return [true, "motion reduced"];
    const s = await animated([{ do: "dot", at: [50, 50], r: 4 }, { do: "highlight", at: [40, 100], w: 120, h: 20 }]);
    const rects = (e) => {
      seek(e, 0.5);
      const half = e.getBoundingClientRect();
      seek(e, 1);
      return [half, e.getBoundingClientRect()];
    };
    const [dotHalf, dotEnd] = rects(carrying(s, "pop"));
    const [bandHalf, bandEnd] = rects(carrying(s, "swipe"));
    const centre = (r) => [r.left + r.width / 2, r.top + r.height / 2];
    const popped = dotHalf.width < dotEnd.width * 0.95 && dotHalf.width > 0 &&
      centre(dotHalf).every((v, k) => near(v, centre(dotEnd)[k], 0.5));
    const swiped = bandHalf.width < bandEnd.width * 0.95 && bandHalf.width > 0 &&
      near(bandHalf.left, bandEnd.left, 0.5) && near(bandHalf.height, bandEnd.height, 0.5);
    return [popped && swiped, { dotHalf, dotEnd, bandHalf, bandEnd }];
  };

  motion["an element whose fade-in has ended still takes a later opacity and dash offset"] = async () => {
    const s = await animated([{ do: "rect", at: [20, 20], w: 100, h: 50, fill: "butter" }]);
    const wash = carrying(s, "fadein"), mask = s.MASKS[0][0];
    for (const a of [...wash.getAnimations(), ...mask.getAnimations()]) a.finish();
    await wait(0);
    s.edit.fadeNodes([wash], 0.3);
    // An erase a minute away puts the stroke's mask back.
    s.edit.unpaint([], [mask], 60, 1);
    mask.setAttribute("stroke-dashoffset", "0.4");
    const got = [getComputedStyle(wash).opacity, getComputedStyle(mask).strokeDashoffset];
    return [near(parseFloat(got[0]), 0.3, 1e-3) && near(parseFloat(got[1]), 0.4, 1e-3), got];
  };

  const animationsIn = (s) => document.getAnimations().filter((a) => a instanceof CSSAnimation && s.svg.contains(a.effect.target));

  motion["a drawn element gets its animation only as its start comes, and starts where it was placed"] = async () => {
    const s = ZanvelDraw.surfaceFor({}, host());
    s.draw([{ do: "line", pts: [[10, 10], [210, 10]], _t: 0.15 }, { do: "line", pts: [[10, 60], [210, 60]], _t: 1.2 }]);
    const drawnAt = document.timeline.currentTime;
    const [early, late] = s.MASKS.map((list) => list[0]);
    const atDraw = { animated: animationsIn(s).map((a) => a.effect.target === early), early: look(s, 0), late: look(s, 1) };
    if (reduced()) return [atDraw.animated.length === 0 && maskless(s, 0) && maskless(s, 1), atDraw];
    const startOf = async (e) => {
      const [a] = e.getAnimations();
      await a?.ready;
      return a ? a.startTime + a.effect.getComputedTiming().delay : NaN;
    };
    const first = await startOf(early);
    const waitedAtFirst = late.getAnimations().length === 0;
    while (!late.getAnimations().length && document.timeline.currentTime - drawnAt < 4000) await wait(20);
    const revealing = look(s, 1);
    const second = await startOf(late);
    await late.getAnimations()[0]?.finished;
    await wait(0);
    const got = { atDraw, waitedAtFirst, revealing, drawn: look(s, 1), firstAfterDraw: first - drawnAt, apart: second - first };
    const masked = (l) => l.maskInPage && l.masked.every((m) => m) && l.shown.every((v) => v === "visible");
    const hidden = (l) => !l.maskInPage && l.masked.every((m) => !m) && l.shown.every((v) => v === "hidden");
    const ok = atDraw.animated.length === 1 && atDraw.animated[0] && masked(atDraw.early) && hidden(atDraw.late) && waitedAtFirst &&
      masked(revealing) && maskless(s, 1) && near(got.firstAfterDraw, 150, 80) && near(got.apart, 1050, 1);
    return [ok, got];
  };

  motion["an edit's element settled before its start shows whole and never gets its animation"] = async () => {
    const s = ZanvelDraw.surfaceFor({}, host());
    s.edit.paintAt({ do: "line", pts: [[10, 10], [210, 10]] }, 0, 0, 0.3, 1);
    s.edit.settle();
    await wait(600);
    const got = { animations: s.MASKS[0][0].getAnimations().length, look: look(s, 0) };
    return [got.animations === 0 && maskless(s, 0), got];
  };

  // An erase once the stroke's mask is out, and one before the page has told its reveal's end.
  for (const [when, waitOut] of [["a drawn stroke", true], ["a stroke whose reveal has just ended", false]]) {
    motion[`erasing ${when} puts its mask back and runs its reveal backwards`] = async () => {
      const s = await animated([{ do: "line", pts: [[10, 10], [210, 10]] }]);
      const [mask] = s.MASKS[0], nodes = s.NODES[0];
      for (const a of animationsIn(s)) a.finish();
      for (let k = 0; waitOut && mask.isConnected && k < 50; k++) await wait(20);
      const drawn = look(s, 0);
      s.edit.unpaint(nodes, [mask], 0, 0.4);
      const erasing = look(s, 0);
      await wait(200);
      const half = { offset: parseFloat(getComputedStyle(mask).strokeDashoffset), opacity: nodes.map((n) => n.getAttribute("opacity")), look: look(s, 0) };
      await wait(500);
      const left = nodes.some((n) => n.isConnected) || mask.isConnected;
      const got = { drawn, erasing, half, left };
      const masked = (l) => l.maskInPage && l.masked.every((m) => m);
      const ok = (!waitOut || (!drawn.maskInPage && drawn.masked.every((m) => !m))) && masked(erasing) && masked(half.look) &&
        half.offset > 0.05 && half.offset < 0.95 && half.opacity.every((o) => o === null) && !left;
      return [ok, got];
    };
  }

  Object.assign(checks, motion);

  // All checks, or with "motion" only those of the animations.
  window.inkChecks = async (group) => {
    const out = [];
    for (const [name, check] of Object.entries(group === "motion" ? motion : checks)) {
      try {
        const [ok, got] = await check();
        out.push({ name, ok: !!ok, got: JSON.stringify(got) });
      } catch (e) {
        out.push({ name, ok: false, got: String(e && e.message ? e.message : e) });
      }
    }
    return out;
  };
})();
