import { startWorker } from "./worker-main";

startWorker(self as unknown as Parameters<typeof startWorker>[0]);
