// The page half of bench/ink_frames: a 500-mark screen drawing (rings with name pills, lines,
// pills, words) streamed to a 1920x1080 overlay card at speech pace, the frame intervals while its
// strokes animate beside the same page's idle intervals, the main-thread time of one draw of the
// 500 marks up to a box read that forces the style and layout still due (the median once the page
// has drawn WARM_UP times, and the page's first draw apart), and beside it two floors timed to the
// same read: the SVG that draw leaves inserted with one innerHTML and no script, and the same
// elements made one by one with DOM calls from values already at hand.
// inkFramesBench() resolves to the figures in milliseconds.
(() => {
  const W = 1920, H = 1080;
  const WORDS = ["Save", "Open", "Share", "Print", "Undo", "Search", "Export", "Close", "Help", "Next"];

  // Marks each statement makes: a ring with its name pill (line, pill, halo, words), an
  // underline, a pill (pill, halo, words) and written words.
  const KINDS = [
    [4, (x, y, k) => `ring(${x}, ${y}, 140, 56, "${WORDS[k % 10]}");`],
    [1, (x, y) => `underline(${x}, ${y + 40}, 160);`],
    [3, (x, y, k) => `label(${x}, ${y}, "${WORDS[(k + 3) % 10]}");`],
    [1, (x, y, k) => `write(${x}, ${y}, "${WORDS[(k + 5) % 10]} is here");`],
  ];

  // The pieces and statements for 500 marks, a spoken line before every tenth statement.
  const program = (pieces) => {
    const lines = [];
    for (let k = 0, marks = 0; marks < 500; k++) {
      const [count, make] = KINDS[k % 4];
      const x = 60 + ((k * 173) % 1700), y = 60 + ((k * 97) % 900);
      if (k % 10 === 0) lines.push(`say("Here is step ${k / 10 + 1} of the tour, one part after another.");`);
      lines.push(make(x, y, k));
      marks += count;
    }
    return pieces + "\n" + lines.join("\n") + "\n";
  };

  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  // The coarsest of 1, 0.1 and 0.01 ms that every frame time seen is a whole number of.
  let clockStep = 1;
  const onStep = (t) => {
    while (clockStep > 0.01 && Math.abs(t / clockStep - Math.round(t / clockStep)) > 1e-6) clockStep /= 10;
  };

  // The intervals between animation frames for `ms` milliseconds.
  async function intervals(ms) {
    const out = [];
    let last = await frame();
    onStep(last);
    const end = last + ms;
    for (;;) {
      const t = await frame();
      onStep(t);
      out.push(t - last);
      last = t;
      if (t >= end) return out;
    }
  }

  // Frame times come in steps of 0.1 ms at best: figures are kept to that step.
  const step = (v) => Math.round(v * 10) / 10;
  const p95 = (list) => {
    const s = list.slice().sort((a, b) => a - b);
    return step(s[Math.min(s.length - 1, Math.floor(0.95 * s.length))]);
  };
  const median = (list) => step(list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)]);

  const host = () => {
    const el = document.createElement("div");
    el.style.cssText = `position:absolute;left:0;top:0;width:${W}px;height:${H}px`;
    document.body.appendChild(el);
    return el;
  };

  // Forces the style and layout still due in `card`, as the next frame would.
  const readBox = (card) => card.querySelector("text, path")?.getBBox();

  // The time to put a drawn SVG into a card, up to that read; the card is gone again by the next
  // frame.
  async function insertTime(put) {
    const card = host();
    const t0 = performance.now();
    put(card);
    readBox(card);
    const t = performance.now() - t0;
    card.remove();
    await frame();
    return t;
  }

  // A drawn tree as plain values: its text, or [namespace, tag, [[name, value], ...], children].
  const valuesOf = (node) => node.nodeType === Node.TEXT_NODE
    ? node.data
    : [node.namespaceURI, node.localName, Array.from(node.attributes, (a) => [a.name, a.value]), Array.from(node.childNodes, valuesOf)];

  // Makes those values into elements with one DOM call each, as a renderer with nothing left to
  // work out would.
  function build(values, parent) {
    if (typeof values === "string") {
      parent.appendChild(document.createTextNode(values));
      return;
    }
    const [ns, tag, attrs, children] = values;
    const e = document.createElementNS(ns, tag);
    for (const [name, value] of attrs) e.setAttribute(name, value);
    for (const child of children) build(child, e);
    parent.appendChild(e);
  }

  // Draws before the timed ones.
  const WARM_UP = 10;

  window.inkFramesBench = async (rounds = 15) => {
    document.body.style.margin = "0";
    const pieces = await (await fetch("/ink/pieces.js")).text();
    const code = program(pieces);
    const idle = await intervals(1500);

    const el = host();
    let drawn = 0;
    const handle = ZanvelDraw.live({ w: W, h: H, surface: "none" }, el, {
      width: W, pace: "speech", speech: "estimate", codeStart: pieces.length + 1, layout: true,
      onDraw: (marks) => { drawn += marks.length; },
    });
    handle.update(code, true);
    while (drawn === 0) await frame();
    const animating = await intervals(4000);
    const drawnWhileMeasured = drawn;
    handle.stop();
    el.remove();

    const marks = await ZanvelDraw.runCode(code, W, H);
    // One draw on a fresh card, up to the box read; the card is gone again by the next frame.
    const drawOnce = async () => {
      const card = host();
      const surface = ZanvelDraw.surfaceFor({ w: W, h: H, surface: "none" }, card, { width: W });
      const copy = marks.map((m) => JSON.parse(JSON.stringify(m)));
      const t0 = performance.now();
      surface.draw(copy);
      readBox(card);
      const t = performance.now() - t0;
      const drawn = card.innerHTML;
      const values = Array.from(card.childNodes, valuesOf);
      card.remove();
      await frame();
      return { t, drawn, values };
    };
    // The page's script engine compiles the drawing code to its faster tiers as it runs: the first
    // draws are timed apart, as a page that has drawn little would see them.
    const first = (await drawOnce()).t;
    for (let k = 1; k < WARM_UP; k++) await drawOnce();
    const draws = [], floors = [], built = [];
    for (let r = 0; r < rounds; r++) {
      const { t, drawn, values } = await drawOnce();
      draws.push(t);
      floors.push(await insertTime((c) => { c.innerHTML = drawn; }));
      built.push(await insertTime((c) => { for (const v of values) build(v, c); }));
    }
    return {
      marks: marks.length, drawnWhileMeasured, frames: animating.length, first: step(first), warmUp: WARM_UP, clockStep,
      p95: p95(animating), idle: p95(idle), idleMedian: median(idle), draw: median(draws), draws: draws.map(step), floor: median(floors), built: median(built), error: marks.error,
    };
  };
})();
