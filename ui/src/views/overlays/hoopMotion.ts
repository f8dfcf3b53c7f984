// Small motion helpers beside the hoop drawing: a critically tunable spring stepped by frame
// time and the decaying shake of the streak badge.

export type SpringState = { value: number; velocity: number };
export type SpringFeel = { duration: number; bounce: number };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function springStep(
  state: SpringState,
  target: number,
  feel: SpringFeel,
  dt: number,
): { state: SpringState; settled: boolean } {
  const omega = (2 * Math.PI) / Math.max(0.05, feel.duration);
  const stiffness = omega * omega;
  const damping = 2 * (1 - clamp(feel.bounce, -0.95, 0.95)) * omega;
  const step = clamp(dt, 0.0005, 1 / 30);
  const count = step > 1 / 90 ? 2 : 1;
  const sub = step / count;
  let { value, velocity } = state;
  for (let i = 0; i < count; i += 1) {
    const acceleration = (target - value) * stiffness - velocity * damping;
    velocity += acceleration * sub;
    value += velocity * sub;
  }
  if (Math.abs(target - value) < 0.25 && Math.abs(velocity) < 1.5) {
    return { state: { value: target, velocity: 0 }, settled: true };
  }
  return { state: { value, velocity }, settled: false };
}

export function shakeOffset(progress: number, amplitude = 6, cycles = 3): number {
  if (progress <= 0 || progress >= 1) return 0;
  return amplitude * Math.sin(progress * 2 * Math.PI * cycles) * (1 - progress) ** 2;
}
