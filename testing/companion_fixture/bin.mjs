// The checkout layout's server entry: runs the companion fixture with the same arguments.
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const fixture = process.env.ZANVEL_COMPANION_FIXTURE ?? join(dirname(fileURLToPath(import.meta.url)), "zanvel-companion-fixture");
const run = spawnSync(fixture, ["bin.mjs", ...process.argv.slice(2)], {
  stdio: "inherit",
  env: { ...process.env, ELECTRON_RUN_AS_NODE: "1" },
});
process.exit(run.status ?? 1);
