// Motion helpers: one step of a damped spring and the decaying shake offset.
export type SpringState = { value: number; velocity: number };
export type SpringFeel = { duration: number; bounce: number };

export function springStep(state: SpringState, target: number, feel: SpringFeel, dt: number): { state: SpringState; settled: boolean } {
  const duration = Math.max(0.05, feel.duration);
  const bounce = Math.min(0.95, Math.max(-0.95, feel.bounce));
  const omega = (2 * Math.PI) / duration;
  const stiffness = omega * omega;
  const damping = 2 * (1 - bounce) * omega;
  const step = Math.min(1 / 30, Math.max(0.0005, dt));
  const count = step > 1 / 90 ? 2 : 1;
  const h = step / count;
  let { value, velocity } = state;
  for (let i = 0; i < count; i++) {
    velocity += ((target - value) * stiffness - velocity * damping) * h;
    value += velocity * h;
  }
  if (Math.abs(target - value) < 0.25 && Math.abs(velocity) < 1.5) return { state: { value: target, velocity: 0 }, settled: true };
  return { state: { value, velocity }, settled: false };
}

export function shakeOffset(progress: number, amplitude = 6, cycles = 3): number {
  if (progress <= 0 || progress >= 1) return 0;
  return amplitude * Math.sin(progress * 2 * Math.PI * cycles) * (1 - progress) ** 2;
}
