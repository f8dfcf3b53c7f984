// The drawing sandbox's costs in a page, the same in every browser: each figure beside the bare
// browser mechanism it rests on, in alternating rounds. Needs ZanvelDraw and "/bench-echo.js".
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

  // Round trips of one more statement in an open sandboxed drawing.
  function chunkTrips(rounds) {
    return new Promise((resolve) => {
      const trips = [];
      let code = "";
      let start = 0;
      const next = () => {
        code += `dot(${trips.length}, 1)\n`;
        start = now();
        runner.run(code, false);
      };
      const runner = ZanvelDraw.sandboxFactory(60000)(400, 300, () => {
        trips.push(now() - start);
        if (trips.length < rounds + 1) next();
        else {
          runner.stop();
          resolve(trips.slice(1));
        }
      });
      next();
    });
  }

  function postTrips(rounds) {
    return new Promise((resolve) => {
      const trips = [];
      const worker = new Worker("/bench-echo.js");
      let start = 0;
      worker.onmessage = () => {
        trips.push(now() - start);
        if (trips.length < rounds + 1) {
          start = now();
          worker.postMessage("dot(1, 1)\n");
        } else {
          worker.terminate();
          resolve(trips.slice(1));
        }
      };
      start = now();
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
      ZanvelDraw.statementEnds(program);
      whole.push(now() - t);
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
    const chunks = await chunkTrips(rounds * 4);
    const posts = await postTrips(rounds * 4);
    const scan = scannerRatio(rounds);
    return {
      firstRun: first, run: median(runs), worker: median(workers),
      chunk: median(chunks), post: median(posts), fed: scan.fed, whole: scan.whole,
    };
  };
})();
