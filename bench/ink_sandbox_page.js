// The drawing sandbox's costs in a page, the same in every browser: each figure beside the bare
// browser mechanism it rests on, in alternating rounds. Short figures are timed over many
// repetitions, since browsers coarsen their clocks. Needs ZanvelDraw and "/bench-echo.js".
(() => {
  const now = () => performance.now();
  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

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
      if (i % 2 === 0) { runs.push(await sandboxedRun()); workers.push(await bareWorker()); }
      else { workers.push(await bareWorker()); runs.push(await sandboxedRun()); }
    }
    const chunks = [], posts = [];
    for (let i = 0; i < rounds; i++) {
      chunks.push(await chunkTrip(40));
      posts.push(await postTrip(40));
    }
    const scan = scannerRatio(rounds);
    return {
      firstRun: first, run: median(runs), worker: median(workers),
      chunk: median(chunks), post: median(posts), fed: scan.fed, whole: scan.whole,
    };
  };
})();
