// Smooths a 0..1 level over time: fast attack, slow release. One per level; not shared.
import { clamp } from "./faceModel";

const ATTACK_RATE = 22;
const RELEASE_RATE = 9.5;

export class LevelSmoother {
  current = 0;
  lastTime = 0;
  private started = false;
  private goal = 0;

  // The level has reached its target as far as the eye can tell.
  get settled(): boolean {
    return Math.abs(this.goal - this.current) < 1e-3;
  }

  step(target: number, time: number): number {
    const goal = clamp(Number.isFinite(target) ? target : 0, 0, 1);
    this.goal = goal;
    const dt = this.started ? clamp(time - this.lastTime, 0.001, 0.1) : 1 / 60;
    this.started = true;
    this.lastTime = time;
    const rate = goal > this.current ? ATTACK_RATE : RELEASE_RATE;
    this.current += (goal - this.current) * (1 - Math.exp(-rate * dt));
    return this.current;
  }
}
