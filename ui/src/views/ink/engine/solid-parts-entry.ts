// The kernel's page globals: zanvelThreeBuild (kind, recipe text) and zanvelThreeKinds.
import { buildPart, KINDS } from "./solid-kernel";

const page = globalThis as unknown as Record<string, unknown>;
page.zanvelThreeBuild = buildPart;
page.zanvelThreeKinds = KINDS.slice();
