// The page global zanvelStage; its frame loop runs while a stage is shown.
import { makeStage } from "./stage";

const stage = makeStage();
(globalThis as unknown as Record<string, unknown>).zanvelStage = { attach: stage.attach, clear: stage.clear };
stage.start();
