import { describe, expect, it } from "vitest";
import { inkFiles } from "../../../../ink-bundle";
import { INK_MOTION_STYLE } from "./motion-style";

describe("the ink files", () => {
  it("ships every script, the sandbox document, the handwriting font and the page's keyframes", async () => {
    const files = new Map(await inkFiles());
    expect([...files.keys()].sort()).toEqual([
      "engine.js", "hand.woff2", "motion.css", "names.js", "pieces.js", "sandbox-worker.js", "sandbox.html", "sandbox.js", "solid-parts.js", "solid.js", "stage.js",
    ]);
    const font = files.get("hand.woff2") as Uint8Array;
    expect(String.fromCharCode(...font.slice(0, 4))).toBe("wOF2");
    expect(font.length).toBeGreaterThan(5000);
    expect(files.get("motion.css")).toBe(INK_MOTION_STYLE);
  });

  it("makes the page globals the overlay uses from the engine and the kernel", async () => {
    const files = new Map(await inkFiles());
    const page: Record<string, unknown> = {};
    // A classic script's top-level var is a global of the page; here it is copied onto `page`.
    const run = (name: string, global?: string) =>
      new Function("globalThis", "window", "self", (files.get(name) as string) + (global ? `;globalThis.${global} = ${global};` : ""))(page, page, page);
    run("engine.js", "ZanvelDraw");
    run("solid.js", "ZanvelThreeLib");
    run("solid-parts.js");
    run("names.js");
    expect((page.inkDraw as { version: string }).version).toBe("1.6");
    expect(page.inkDraw).toBe(page.ZanvelDraw);
    const draw = page.ZanvelDraw as Record<string, unknown>;
    expect(draw.workerSource).toBe(files.get("sandbox-worker.js"));
    for (const name of ["render", "live", "runLive", "runnablePrefix", "Session", "onCardTest", "pointsAtScreen", "isCardMark", "Stream", "Pacer"]) {
      expect(typeof draw[name], name).toBe("function");
    }
    const built = (page.inkBuild as (k: string, r: string) => { positions: Float32Array })("box", "{}");
    expect(built.positions.length).toBe(24 * 3);
    (page.inkSetColour as (c: string) => void)("#38B6FF");
    expect(page.__zanvelInk).toBe("#38B6FF");
  });
});
