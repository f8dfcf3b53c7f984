// The drawing sandbox's costs in a page, the same in every browser: each figure beside the bare
// browser mechanism it rests on, in alternating rounds. Short figures are timed over many
// repetitions, since browsers coarsen their clocks. Needs ZanvelDraw and "/bench-echo.js".
(() => {
  const now = () => performance.now();
  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];
  // Each round's a / b: a change of the machine's load between rounds cancels out.
  const roundRatios = (a, b) => a.map((value, i) => value / b[i]);

  // A sandboxed drawing of one statement, from the request to its result.
  function sandboxedRun() {
    return new Promise((resolve) => {
      const start = now();
      const runner = ZanvelDraw.sandboxFactory()(400, 300, () => {
        const took = now() - start;
        runner.stop();
        resolve(took);
      });
      runner.run("dot(1, 1)\n", true);
    });
  }

  // A bare worker started and answering one message.
  function bareWorker() {
    return new Promise((resolve) => {
      const start = now();
      const worker = new Worker("/bench-echo.js");
      worker.onmessage = () => {
        const took = now() - start;
        worker.terminate();
        resolve(took);
      };
      worker.postMessage(1);
    });
  }

  // The mean round trip of one more statement in an open sandboxed drawing, the first left out.
  function chunkTrip(count) {
    return new Promise((resolve) => {
      let trips = 0;
      let code = "";
      let start = 0;
      const next = () => {
        code += `dot(${trips}, 1)\n`;
        runner.run(code, false);
      };
      const runner = ZanvelDraw.sandboxFactory(60000)(400, 300, () => {
        if (trips++ === 0) start = now();
        if (trips <= count) next();
        else {
          runner.stop();
          resolve((now() - start) / count);
        }
      });
      next();
    });
  }

  // The mean bare postMessage round trip to a worker, the first left out.
  function postTrip(count) {
    return new Promise((resolve) => {
      let trips = 0;
      let start = 0;
      const worker = new Worker("/bench-echo.js");
      worker.onmessage = () => {
        if (trips++ === 0) start = now();
        if (trips <= count) worker.postMessage("dot(1, 1)\n");
        else {
          worker.terminate();
          resolve((now() - start) / count);
        }
      };
      worker.postMessage("dot(1, 1)\n");
    });
  }

  // The sandbox document's hops alone: a message of no work through the frame to a worker of its
  // own and back, the cheapest round trip that keeps the drawing's origin; the first left out.
  const sandboxAddress = new URLSearchParams(location.search).get("sandbox") || "zanvel-sandbox://localhost/sandbox.html";
  function openSandbox() {
    return new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.src = sandboxAddress;
      frame.style.cssText = "position:absolute;width:0;height:0;border:0;visibility:hidden";
      const hello = (e) => {
        if (e.source !== frame.contentWindow || e.data?.type !== "hello") return;
        window.removeEventListener("message", hello);
        resolve(frame);
      };
      window.addEventListener("message", hello);
      document.body.appendChild(frame);
    });
  }

  function hopsTrip(frame, wid, count) {
    return new Promise((resolve) => {
      let trips = 0;
      let start = 0;
      const to = frame.contentWindow;
      const heard = (e) => {
        if (e.source !== to || e.data?.type !== "from" || e.data.wid !== wid) return;
        if (trips++ === 0) start = now();
        if (trips <= count) to.postMessage({ type: "to", wid, msg: { type: "none" } }, "*");
        else {
          window.removeEventListener("message", heard);
          to.postMessage({ type: "kill", wid }, "*");
          resolve((now() - start) / count);
        }
      };
      window.addEventListener("message", heard);
      to.postMessage({ type: "open", wid }, "*");
      to.postMessage({ type: "to", wid, msg: { type: "none" } }, "*");
    });
  }

  // A round's figure is the mean of a few runs, or of a few series of 40 trips each with a worker
  // of its own: where the clock ticks in milliseconds, one run of a few milliseconds is timed to a
  // third of itself, and a 40-trip series to 1/40 ms at best.
  const SERIES = 5;
  async function series(trips) {
    let sum = 0;
    for (let k = 0; k < SERIES; k++) sum += await trips(k);
    return sum / SERIES;
  }

  function scannerRatio(rounds) {
    const program = Array.from({ length: 2000 }, (_, i) => `circle(${i % 400}, ${i % 300}, ${1 + (i % 7)}, { tone: 'sky' })\n`).join("");
    const fed = [], whole = [];
    for (let r = 0; r < rounds; r++) {
      let t = now();
      const scan = ZanvelDraw.statementScanner();
      for (let n = 50; n < program.length + 50; n += 50) scan(program.slice(0, n));
      fed.push(now() - t);
      t = now();
      for (let k = 0; k < 20; k++) ZanvelDraw.statementEnds(program);
      whole.push((now() - t) / 20);
    }
    return { fed: median(fed), whole: median(whole) };
  }

  window.inkSandboxBench = async (rounds = 15) => {
    const first = await sandboxedRun();
    const runs = [], workers = [];
    for (let i = 0; i < rounds; i++) {
      if (i % 2 === 0) { runs.push(await series(sandboxedRun)); workers.push(await series(bareWorker)); }
      else { workers.push(await series(bareWorker)); runs.push(await series(sandboxedRun)); }
    }
    const chunks = [], posts = [], hops = [];
    const frame = await openSandbox();
    for (let i = 0; i < rounds; i++) {
      chunks.push(await series(() => chunkTrip(40)));
      posts.push(await series(() => postTrip(40)));
      hops.push(await series((k) => hopsTrip(frame, i * SERIES + k + 1, 40)));
    }
    frame.remove();
    const scan = scannerRatio(rounds);
    return {
      firstRun: first, run: median(runs), worker: median(workers),
      chunk: median(chunks), post: median(posts), hops: median(hops), fed: scan.fed, whole: scan.whole,
      runOverWorker: roundRatios(runs, workers), chunkOverHops: roundRatios(chunks, hops),
    };
  };
})();
