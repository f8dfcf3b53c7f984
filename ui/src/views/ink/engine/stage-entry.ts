// The page global zanvelStage, whose frame loop runs from load.
import { makeStage } from "./stage";

const stage = makeStage();
(globalThis as unknown as Record<string, unknown>).zanvelStage = { attach: stage.attach, clear: stage.clear };
stage.start();
