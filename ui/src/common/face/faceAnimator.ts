// The moving face: follows its targets over time, blinks, wakes with a bounce and, while it
// dozes, plays its mood's tricks. After each pose it tells until when the face will hold still,
// so that a still face is not redrawn, and while it only breathes in its sleep, how it drifts.
// One per face component; not shared.
import type { FaceMood } from "../appearance";
import { BlinkPlanner } from "./blinkPlanner";
import { LevelSmoother } from "./levelSmoother";
import { staticPose } from "./staticPose";
import { applyTrick } from "./tricks";
import {
  baseGaze,
  clamp,
  CLOSED_BELOW,
  eyePose,
  isAsleep,
  moodTable,
  trickDurations,
  type Drift,
  type EyeShape,
  type FaceInputs,
  type FacePhase,
  type Gaze,
  type Pose,
  type Trick,
} from "./faceModel";

const BLINK_SECONDS = 0.16;
const WAKE_SECONDS = 0.55;
const FIRST_TRICK_DELAY = 3;
// Closer than this to its targets the face no longer moves visibly (in eye units).
const REST_EPSILON = 1e-3;

// The slow rise and fall of a dozing face, in offset units.
export function breathOffset(t: number): number {
  return 0.6 * Math.sin(1.3 * t);
}

type Targets = { look: Gaze; open: number; pupil: number; shape: EyeShape; offsetY: number; stretch: number; rate: number };

function phaseTargets(inputs: FaceInputs, asleep: boolean, pointer: Gaze, t: number, mic: number, voice: number): Targets {
  const targets: Targets = { look: { x: 0, y: 0 }, open: 1, pupil: 1, shape: "open", offsetY: 0, stretch: 1, rate: 10 };
  switch (inputs.phase) {
    case "idle":
      if (asleep) Object.assign(targets, { open: 0, offsetY: breathOffset(t), rate: 2 });
      else Object.assign(targets, { look: pointer, rate: 13 });
      break;
    case "connecting":
      Object.assign(targets, { look: { x: 0.75 * Math.sin(3.2 * t), y: -0.15 }, rate: 9 });
      break;
    case "listening":
      Object.assign(targets, { look: pointer, open: inputs.micClosed ? 0.78 : 1 + 0.28 * mic, rate: 12 });
      break;
    case "thinking":
      Object.assign(targets, {
        look: { x: 0.62 + 0.18 * Math.cos(1.8 * t), y: -0.62 + 0.18 * Math.sin(1.8 * t) },
        open: 0.86,
        rate: 5,
      });
      break;
    case "searching":
      Object.assign(targets, {
        look: { x: 0.82 * Math.sin(3.6 * t), y: -0.05 + 0.06 * Math.cos(1.9 * t) },
        open: 0.78,
        pupil: 0.82,
        rate: 11,
      });
      break;
    case "speaking":
      Object.assign(targets, { look: pointer, open: 1 - 0.32 * voice, offsetY: -1.8 * voice, stretch: 1 + 0.1 * voice });
      break;
    case "acting":
      Object.assign(targets, { look: pointer, open: 0.84, pupil: 0.86, rate: 14 });
      break;
    case "error":
      targets.shape = "cross";
      break;
  }
  return targets;
}

function adjustTargets(targets: Targets, inputs: FaceInputs, asleep: boolean, mood: FaceMood, t: number): void {
  if (inputs.cheer) {
    Object.assign(targets, { shape: "happy", look: { x: 0, y: 0 }, offsetY: -1.6 * Math.abs(Math.sin(7 * t)) });
  }
  if (!asleep && targets.shape === "open" && inputs.phase !== "searching") targets.open += moodTable[mood].openBoost;
  if (inputs.dragging) {
    Object.assign(targets, { look: { x: 0.35 * Math.sin(11 * t), y: -0.2 }, open: 1.22, pupil: 0.7, rate: 16 });
  }
  if (inputs.travel) Object.assign(targets, { look: inputs.travel, open: 1.15, pupil: 0.8, rate: 24 });
}

export class FaceAnimator {
  last = 0;
  lookX = 0;
  lookY = 0;
  open = 0;
  nextBlink = 0;
  blinkStart = -10;
  trick: Trick | null = null;
  trickStart = 0;
  nextTrick = 0;
  phase: FacePhase = "idle";
  wasAsleep = true;
  wakeStart = -10;
  initialized = false;
  mic = new LevelSmoother();
  voice = new LevelSmoother();
  // Set by pose(): the time the face holds still until while its inputs and gaze stay as they
  // were (Infinity: for good), or null while it moves.
  stillUntil: number | null = null;
  // Set by pose(): while the face only breathes in its sleep, until its next trick, its pose as a
  // function of time; else null.
  drift: Drift | null = null;

  // Blinks come from `blinks`: a page's faces share one planner so that they blink together.
  constructor(
    private readonly random: () => number = Math.random,
    private readonly blinks: BlinkPlanner = new BlinkPlanner(random),
  ) {}

  static staticPose(inputs: FaceInputs, gaze: Gaze, mood: FaceMood): Pose {
    return staticPose(inputs, gaze, mood);
  }

  pose(t: number, inputs: FaceInputs, gaze: Gaze, mood: FaceMood): Pose {
    const firstCall = !this.initialized;
    if (firstCall) this.initialize(inputs, gaze);
    const dt = firstCall ? 1 / 60 : clamp(t - this.last, 0.001, 0.1);
    this.last = t;
    if (this.nextBlink === 0) {
      this.nextBlink = this.blinks.plan(t, 2.8, 5.5);
      this.nextTrick = t + FIRST_TRICK_DELAY;
    }
    const asleep = isAsleep(inputs);
    this.followPhase(inputs.phase, asleep, t);

    const mic = this.mic.step(inputs.micClosed ? 0 : (inputs.micLevel ?? 0), t);
    const voice = this.voice.step(this.voiceTarget(inputs, t), t);
    const targets = phaseTargets(inputs, asleep, gaze, t, mic, voice);
    adjustTargets(targets, inputs, asleep, mood, t);

    const k = 1 - Math.exp(-targets.rate * dt);
    this.lookX += (targets.look.x - this.lookX) * k;
    this.lookY += (targets.look.y - this.lookY) * k;
    this.open += (targets.open - this.open) * (1 - Math.exp(-(asleep ? 2.5 : 9) * dt));

    const look = { x: this.lookX, y: this.lookY };
    const pose: Pose = {
      left: eyePose(this.open, look, targets.shape, targets.pupil),
      right: eyePose(this.open, look, targets.shape, targets.pupil),
      offset: { x: 0, y: targets.offsetY },
      stretch: targets.stretch,
      snore: 0,
    };
    this.applyWakeBounce(pose, t);
    const blinks = !asleep && targets.shape === "open";
    if (blinks) this.applyBlink(pose, t);
    if (asleep) this.applyTricks(pose, t, gaze, mood);
    this.stillUntil = this.isMoving(inputs, asleep, targets, t) ? null : blinks ? this.nextBlink : Infinity;
    this.drift = asleep ? this.breathing(pose, t) : null;
    return pose;
  }

  // The drift of a face that has settled into its sleep: shut eyes looking ahead and no trick or
  // wake bounce running, so that only its breathing moves it until the next trick.
  private breathing(pose: Pose, t: number): Drift | null {
    const settled = Math.abs(this.lookX) < REST_EPSILON && Math.abs(this.lookY) < REST_EPSILON && this.open < CLOSED_BELOW;
    if (this.trick !== null || !settled || t - this.wakeStart < WAKE_SECONDS) return null;
    // One pose serves every moment of the drift: only its offset follows the breath.
    const drifting: Pose = {
      left: eyePose(pose.left.open, pose.left.look, pose.left.shape, pose.left.pupil),
      right: eyePose(pose.right.open, pose.right.look, pose.right.shape, pose.right.pupil),
      offset: { x: 0, y: 0 },
      stretch: pose.stretch,
      snore: 0,
    };
    return {
      until: this.nextTrick,
      pose: (at) => {
        drifting.offset.y = breathOffset(at);
        return drifting;
      },
    };
  }

  // Whether the face still moves on its own: a time-driven phase, a target not yet reached, a
  // level still easing, a wake bounce or a blink under way.
  private isMoving(inputs: FaceInputs, asleep: boolean, targets: Targets, t: number): boolean {
    const phaseMoves = inputs.phase === "connecting" || inputs.phase === "thinking" || inputs.phase === "searching";
    const bounces = inputs.phase === "speaking" && inputs.speechBounce === true;
    if (asleep || phaseMoves || bounces || inputs.cheer || inputs.dragging) return true;
    const near = (value: number, target: number) => Math.abs(value - target) < REST_EPSILON;
    if (!near(this.lookX, targets.look.x) || !near(this.lookY, targets.look.y) || !near(this.open, targets.open)) return true;
    if (!this.mic.settled || !this.voice.settled) return true;
    return t - this.wakeStart < WAKE_SECONDS || t - this.blinkStart < BLINK_SECONDS;
  }

  private initialize(inputs: FaceInputs, gaze: Gaze): void {
    this.initialized = true;
    if (!inputs.startAwake) return;
    this.wasAsleep = false;
    this.phase = inputs.phase;
    this.open = inputs.phase === "searching" ? 0.78 : 1;
    const look = baseGaze(inputs, gaze);
    this.lookX = look.x;
    this.lookY = look.y;
  }

  private followPhase(phase: FacePhase, asleep: boolean, t: number): void {
    if (phase === this.phase && asleep === this.wasAsleep) return;
    if (this.wasAsleep && !asleep) this.wakeStart = t;
    this.phase = phase;
    this.wasAsleep = asleep;
    this.trick = null;
    this.nextTrick = t + FIRST_TRICK_DELAY;
  }

  private voiceTarget(inputs: FaceInputs, t: number): number {
    if (inputs.speechBounce && inputs.phase === "speaking") {
      return Math.max(0, 0.45 + 0.35 * Math.sin(8.5 * t) + 0.2 * Math.sin(15.3 * t));
    }
    return inputs.outLevel ?? 0;
  }

  private applyWakeBounce(pose: Pose, t: number): void {
    const elapsed = t - this.wakeStart;
    if (elapsed < 0 || elapsed >= WAKE_SECONDS) return;
    const w = Math.sin((elapsed / WAKE_SECONDS) * Math.PI);
    for (const eye of [pose.left, pose.right]) {
      eye.open *= 1 + 0.3 * w;
      eye.pupil *= 1 - 0.25 * w;
    }
    pose.offset.y -= 1.4 * w;
  }

  private applyBlink(pose: Pose, t: number): void {
    if (t >= this.nextBlink) {
      this.blinkStart = t;
      this.nextBlink = this.blinks.plan(t, 2.2, 5.5);
    }
    const u = t - this.blinkStart;
    const factor = u >= 0 && u < BLINK_SECONDS ? 1 - Math.sin((u / BLINK_SECONDS) * Math.PI) : 1;
    pose.left.open *= factor;
    pose.right.open *= factor;
  }

  private applyTricks(pose: Pose, t: number, gaze: Gaze, mood: FaceMood): void {
    const traits = moodTable[mood];
    if (this.trick === null && t >= this.nextTrick) {
      this.trick = traits.tricks[Math.min(traits.tricks.length - 1, Math.floor(this.random() * traits.tricks.length))];
      this.trickStart = t;
    }
    if (this.trick === null) return;
    const progress = (t - this.trickStart) / trickDurations[this.trick];
    if (progress >= 1) {
      this.trick = null;
      this.nextTrick = t + this.between(traits.gapSeconds[0], traits.gapSeconds[1]);
      return;
    }
    applyTrick(pose, this.trick, progress, gaze);
  }

  private between(low: number, high: number): number {
    return low + (high - low) * this.random();
  }
}
