// The ink overlay's three page globals: the engine, the 3D part kernel's build, and the ink.
const page = globalThis as unknown as Record<string, unknown>;
page.inkDraw = page.ZanvelDraw;
page.inkBuild = (kind: string, recipe: string) => (page.zanvelThreeBuild as (k: string, r: string) => unknown)(kind, recipe);
page.inkSetColour = (colour: unknown) => {
  page.__zanvelInk = colour;
};
