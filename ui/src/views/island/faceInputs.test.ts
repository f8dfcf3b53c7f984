import { describe, expect, it } from "vitest";
import { isAsleep } from "../../common/face/faceModel";
import { islandFaceInputs, type IslandFaceContext } from "./faceInputs";

const calm: IslandFaceContext = { pointerOver: false, hovered: false, composing: false, orb: false, gliding: false, dragging: false, cheer: false };
const idle = { phase: "idle", micClosed: false, micLevel: 0, outLevel: 0 } as const;

describe("islandFaceInputs", () => {
  it("lets an idle face doze when nothing of the island keeps it awake", () => {
    const inputs = islandFaceInputs(idle, calm);
    expect(inputs).toMatchObject({ awake: false, startAwake: false, dragging: false, cheer: false });
    expect(isAsleep(inputs)).toBe(true);
  });

  it.each([["pointerOver"], ["hovered"], ["composing"], ["orb"], ["gliding"]] as const)("keeps the face awake while %s", (flag) => {
    const inputs = islandFaceInputs(idle, { ...calm, [flag]: true });
    expect(inputs.awake).toBe(true);
    expect(inputs.startAwake).toBe(true);
    expect(isAsleep(inputs)).toBe(false);
  });

  it.each([
    ["a busy phase", { ...idle, phase: "listening" }, calm],
    ["dragging", idle, { ...calm, dragging: true }],
    ["travelling", idle, { ...calm, travel: { x: 0, y: -1 } }],
  ] as const)("starts awake but is not kept awake by %s", (_, state, island) => {
    const inputs = islandFaceInputs(state, island);
    expect(inputs.startAwake).toBe(true);
    expect(inputs.awake).toBe(false);
  });

  it("passes the phase, levels and motion through", () => {
    const inputs = islandFaceInputs({ phase: "speaking", micClosed: true, micLevel: 0.2, outLevel: 0.7 }, { ...calm, cheer: true, travel: { x: 1, y: 0 } });
    expect(inputs).toMatchObject({ phase: "speaking", micClosed: true, micLevel: 0.2, outLevel: 0.7, cheer: true, travel: { x: 1, y: 0 } });
  });
});
