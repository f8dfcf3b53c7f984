// Where the island is and how it moves: the environment and displays, the placement, docked
// and orb window frames sent to the core, the drag session, throws, the glide to another
// display and the hoop game. Screen pixels; page pixels only at the pointer's entry.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, isInShell } from "../../common/bridge";
import { createSubscriptionSet } from "../../common/subscriptions";
import { flyingBody, stepBody, type FlyingBody } from "./flight";
import { glideEdge, glideRoute, pointAlong, routeLength } from "./glideRoute";
import { isRecord } from "../../common/appearance";
import type { IslandLayout } from "./layout";
import {
  activeDisplay, DEFAULT_PLACEMENT, defaultDisplay, dockedFrame, frameKey, nearestDisplay, nearestEdgePlacement,
  normalisePlacement, orbFrame, readDisplays, type DisplayArea, type DropPlacement, type FrameMode, type IslandWindowFrame,
  type OverlayMode, type Point,
} from "./placement";
import type { PreviewOptions } from "./preview";
import { ShakeTracker } from "./shakeTracker";
import { useHoopGame } from "./useHoopGame";

const DRAG_START_PX = 5;
const THROW_SPEED = 160;
const HALF_ORB = 34;

type Session = { active: boolean; start: Point };
type Env = { known: boolean; displays: DisplayArea[]; overlayMode: OverlayMode; reduceMotion: boolean };

const now = () => performance.now() / 1000;
const clampDt = (dt: number) => Math.min(1 / 30, Math.max(1 / 240, dt));

function useEnvironment(inShell: boolean, setPlacement: (p: DropPlacement) => void) {
  const [env, setEnv] = useState<Env>(() => ({
    known: false, displays: [defaultDisplay(window.innerWidth, window.innerHeight)], overlayMode: "monitor", reduceMotion: false,
  }));
  useEffect(() => {
    if (!inShell) {
      const onResize = () => setEnv((e) => ({ ...e, displays: [defaultDisplay(window.innerWidth, window.innerHeight)] }));
      window.addEventListener("resize", onResize);
      return () => window.removeEventListener("resize", onResize);
    }
    let live = true;
    invoke("island_get_env").then((reply) => {
      if (!live || !isRecord(reply)) return;
      const displays = readDisplays(reply.displays);
      setEnv((e) => ({
        known: true,
        displays: displays.length > 0 ? displays : e.displays,
        overlayMode: reply.overlayMode === "window" ? "window" : "monitor",
        reduceMotion: reply.reduceMotion === true,
      }));
      if (reply.placement !== undefined) setPlacement(normalisePlacement(reply.placement));
    }).catch(() => undefined);
    return () => {
      live = false;
    };
  }, [inShell, setPlacement]);
  return env;
}

export type MotionInputs = {
  preview: PreviewOptions | null;
  reduceMotionPreference: boolean;
  blocksGlide(): boolean;
  closeInteractions(): void;
};

export function useIslandMotion({ preview, reduceMotionPreference, blocksGlide, closeInteractions }: MotionInputs) {
  const inShell = isInShell();
  const [placement, setPlacementState] = useState<DropPlacement>(() =>
    preview?.edge || preview?.fraction !== null && preview?.fraction !== undefined
      ? normalisePlacement({ edge: preview.edge ?? "top", fraction: preview.fraction ?? 0.5, screenID: "primary" })
      : DEFAULT_PLACEMENT,
  );
  const env = useEnvironment(inShell, setPlacementState);
  const reduceMotion = reduceMotionPreference || env.reduceMotion;
  const [orb, setOrb] = useState<{ dragging: boolean; flying: boolean; centre: Point } | null>(
    preview?.orb ? { dragging: true, flying: false, centre: { x: window.innerWidth / 2, y: 120 } } : null,
  );
  const [gliding, setGliding] = useState<{ placement: DropPlacement; point: Point } | null>(null);
  const [travel, setTravel] = useState<Point | null>(null);
  const [cheer, setCheer] = useState(preview?.cheer ?? false);
  const [squash, setSquash] = useState({ amount: preview?.squash ?? 0, normal: { x: 0, y: 1 }, velocity: { x: 0, y: 0 } });
  const [fullScreenIds, setFullScreenIds] = useState<string[]>([]);
  const hoop = useHoopGame(reduceMotion);

  const layoutRef = useRef<IslandLayout | null>(null);
  const lastKey = useRef<string | null>(null);
  const origin = useRef<Point>({ x: 0, y: 0 });
  const session = useRef<Session | null>(null);
  const dragHappened = useRef(false);
  const tracker = useRef(new ShakeTracker());
  const body = useRef<FlyingBody | null>(null);
  const animation = useRef<number | null>(null);
  const cheerTimer = useRef<number | undefined>(undefined);
  const live = useRef({ env, placement, orb, gliding, reduceMotion, blocksGlide });
  live.current = { env, placement, orb, gliding, reduceMotion, blocksGlide };

  const stopAnimation = () => {
    if (animation.current !== null) cancelAnimationFrame(animation.current);
    animation.current = null;
  };
  useEffect(() => () => {
    stopAnimation();
    window.clearTimeout(cheerTimer.current);
  }, []);

  const sendFrame = useCallback((frame: IslandWindowFrame) => {
    if (!inShell || !live.current.env.known) return;
    const key = frameKey(frame);
    if (key === lastKey.current) return;
    lastKey.current = key;
    void invoke("island_set_frame", { frame }).catch(() => undefined);
  }, [inShell]);

  const grab = (grabbed: boolean) => {
    if (inShell) void invoke("island_pointer_grab", { grabbed }).catch(() => undefined);
  };

  const cheerFor = (seconds: number) => {
    window.clearTimeout(cheerTimer.current);
    setCheer(true);
    cheerTimer.current = window.setTimeout(() => setCheer(false), seconds * 1000);
  };

  const storePlacement = (next: DropPlacement) => {
    setPlacementState(next);
    if (inShell) void invoke("island_save_placement", { placement: next }).catch(() => undefined);
  };

  const sendOrb = (p: Point, mode: "drag" | "flight") => sendFrame(orbFrame(live.current.env.displays, p, live.current.env.overlayMode, mode));

  // Sends the docked frame for the current layout and placement; no-op while the island moves.
  const sendDocked = (layout: IslandLayout, mode: FrameMode) => {
    layoutRef.current = layout;
    const { orb: o, gliding: g, placement: p, env: e } = live.current;
    if (o || g) return;
    const frame = dockedFrame(layout, p, activeDisplay(e.displays, p.screenID), mode);
    origin.current = { x: frame.x, y: frame.y };
    sendFrame(frame);
  };

  const toScreen = (x: number, y: number): Point => {
    if (!inShell) return { x, y };
    const { orb: o, env: e, placement: p } = live.current;
    if (o && e.overlayMode === "monitor") {
      const f = activeDisplay(e.displays, p.screenID).frame;
      return { x: x + f.x, y: y + f.y };
    }
    if (o) return { x: x + Math.round(o.centre.x - HALF_ORB), y: y + Math.round(o.centre.y - HALF_ORB) };
    return { x: x + origin.current.x, y: y + origin.current.y };
  };

  const land = (next: DropPlacement) => {
    stopAnimation();
    body.current = null;
    setOrb(null);
    setTravel(null);
    setSquash((s) => ({ ...s, amount: 0, velocity: { x: 0, y: 0 } }));
    storePlacement(next);
    lastKey.current = null;
  };

  const startDragging = (p: Point) => {
    stopAnimation();
    hoop.cancelHide();
    closeInteractions();
    setGliding(null);
    setTravel(null);
    setSquash({ amount: 0, normal: { x: 0, y: 1 }, velocity: { x: 0, y: 0 } });
    setOrb({ dragging: true, flying: false, centre: p });
    tracker.current.reset(p, now());
    sendOrb(p, "drag");
  };

  const dragTo = (p: Point) => {
    setOrb({ dragging: true, flying: false, centre: p });
    sendOrb(p, "drag");
    if (!tracker.current.record(p, now()) || live.current.reduceMotion) return;
    const centroid = tracker.current.centroid();
    const display = nearestDisplay(live.current.env.displays, centroid);
    const side = centroid.x < display.frame.x + display.frame.width / 2 ? "right" : "left";
    if (hoop.displayID() !== display.id) hoop.show(display, side);
    cheerFor(0.45);
  };

  const throwFrom = (p: Point, v: Point) => {
    stopAnimation();
    hoop.cancelHide();
    closeInteractions();
    setOrb({ dragging: false, flying: true, centre: p });
    setSquash((s) => ({ ...s, amount: 0 }));
    sendOrb(p, "flight");
    body.current = flyingBody(p, v);
    let last = performance.now();
    let scoredThisThrow = false;
    let amount = 0;
    animation.current = requestAnimationFrame(function tick(time) {
      const dt = clampDt((time - last) / 1000);
      last = time;
      amount = Math.max(0, amount - 5.2 * dt);
      const flying = body.current as FlyingBody;
      const step = stepBody(flying, dt, live.current.env.displays, hoop.geometry());
      const speed = Math.hypot(flying.vx, flying.vy);
      setTravel(speed > 12 ? { x: (flying.vx / speed) * Math.min(1, speed / 900), y: (flying.vy / speed) * Math.min(1, speed / 900) } : null);
      let normal: Point | null = null;
      if (step.impact) {
        normal = step.impact.normal;
        amount = Math.min(1, Math.max(amount, 0.35 + 0.65 * step.impact.intensity));
      }
      setSquash((s) => ({ amount, normal: normal ?? s.normal, velocity: { x: flying.vx, y: flying.vy } }));
      if (step.scored && hoop.isVisible()) {
        scoredThisThrow = true;
        hoop.score();
        cheerFor(0.75);
      }
      if (step.landing) {
        if (hoop.isVisible()) {
          if (!scoredThisThrow && hoop.streak() > 0) hoop.miss();
          if (hoop.displayID() !== step.landing.screenID) hoop.hide(true);
          else hoop.hideLater(3);
        }
        land(step.landing);
        return;
      }
      const centre = { x: flying.x, y: flying.y };
      setOrb({ dragging: false, flying: true, centre });
      sendOrb(centre, "flight");
      animation.current = requestAnimationFrame(tick);
    });
  };

  const release = (p: Point) => {
    grab(false);
    const v = tracker.current.releaseVelocity(now());
    if (!live.current.reduceMotion && Math.hypot(v.x, v.y) >= THROW_SPEED) return throwFrom(p, v);
    const display = nearestDisplay(live.current.env.displays, p);
    const next = nearestEdgePlacement(display, p);
    if (hoop.isVisible() && hoop.displayID() !== display.id) hoop.hide(true);
    else hoop.hideLater(2.2);
    land(next);
  };

  const pointerMove = (p: Point) => {
    const s = session.current;
    if (!s) return;
    if (s.active) return dragTo(p);
    if (Math.hypot(p.x - s.start.x, p.y - s.start.y) < DRAG_START_PX) return;
    s.active = true;
    grab(true);
    dragHappened.current = true;
    startDragging(p);
  };

  const pointerUp = (p: Point) => {
    const s = session.current;
    if (!s) return;
    session.current = null;
    if (s.active) release(p);
    else grab(false);
  };

  const pointerDown = (event: React.PointerEvent, composing: boolean) => {
    if (event.button !== 0) return;
    if ((event.target as Element).closest("[data-no-drag]")) return;
    const flying = live.current.orb?.flying ?? false;
    if (composing && !flying) return;
    const p = toScreen(event.clientX, event.clientY);
    if (flying) {
      (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
      grab(true);
      dragHappened.current = true;
      session.current = { active: true, start: p };
      return startDragging(p);
    }
    if (live.current.env.overlayMode === "window") grab(true);
    session.current = { active: false, start: p };
  };

  // Page pointer events; inside the shell in window mode the core's drag pointer drives instead.
  useEffect(() => {
    const pageDrives = () => !inShell || live.current.env.overlayMode !== "window";
    const onMove = (e: PointerEvent) => pageDrives() && pointerMove(toScreen(e.clientX, e.clientY));
    const onUp = (e: PointerEvent) => pointerUp(toScreen(e.clientX, e.clientY));
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  });

  const glideTo = (screenID: string) => {
    const { orb: o, gliding: g, placement: p, env: e, blocksGlide: blocked, reduceMotion: reduced } = live.current;
    if (o || g || blocked() || hoop.isVisible() || screenID === "" || screenID === p.screenID) return;
    const from = e.displays.find((d) => d.id === p.screenID);
    const to = e.displays.find((d) => d.id === screenID);
    if (!from || !to) return;
    const next = { ...p, screenID };
    const layout = layoutRef.current;
    if (reduced || !layout) return storePlacement(next);
    const centreOf = (frame: IslandWindowFrame) => ({ x: frame.x + layout.dropOriginX + layout.dropWidth / 2, y: frame.y + layout.dropOriginY + layout.dropHeight / 2 });
    const start = centreOf(dockedFrame(layout, p, from, "docked"));
    const end = centreOf(dockedFrame(layout, next, to, "docked"));
    const route = glideRoute(e.displays, from, to, start, end, p.edge);
    const length = routeLength(route);
    if (length <= 1) return storePlacement(next);
    stopAnimation();
    const duration = Math.min(1.2, Math.max(0.6, length / 2200));
    const began = performance.now();
    animation.current = requestAnimationFrame(function tick(time) {
      const k = Math.min(1, (time - began) / 1000 / duration);
      if (k >= 1) {
        animation.current = null;
        setGliding(null);
        setTravel(null);
        return storePlacement(next);
      }
      const { p: point, direction } = pointAlong(route, ((1 - Math.cos(Math.PI * k)) / 2) * length);
      const display = nearestDisplay(live.current.env.displays, point);
      const edge = glideEdge(display.frame, point, direction);
      const f = display.frame;
      const x = edge === "left" ? f.x : edge === "right" ? f.x + f.width - layout.panelWidth : Math.min(Math.max(point.x - layout.panelWidth / 2, f.x), f.x + f.width - layout.panelWidth);
      const y = edge === "top" ? f.y : Math.min(Math.max(point.y - layout.panelHeight / 2, f.y), f.y + f.height - layout.panelHeight);
      setTravel(direction);
      setGliding({ placement: { edge, fraction: p.fraction, screenID: display.id }, point });
      origin.current = { x: Math.round(x), y: Math.round(y) };
      sendFrame({ screenID: display.id, edge, x: Math.round(x), y: Math.round(y), width: layout.panelWidth, height: layout.panelHeight, mode: "docked" });
      animation.current = requestAnimationFrame(tick);
    });
    setGliding({ placement: p, point: start });
  };

  useEffect(() => {
    if (!inShell) return;
    const subscriptions = createSubscriptionSet();
    void subscriptions.add("island-drag-pointer", (payload) => {
      if (!isRecord(payload) || typeof payload.x !== "number" || typeof payload.y !== "number") return;
      const p = { x: payload.x, y: payload.y };
      if (payload.down === false) pointerUp(p);
      else pointerMove(p);
    });
    void subscriptions.add("island-fullscreen", (payload) => {
      if (isRecord(payload) && Array.isArray(payload.screenIDs)) setFullScreenIds(payload.screenIDs.filter((id): id is string => typeof id === "string"));
    });
    void subscriptions.add("island-pointer-screen", (payload) => {
      if (isRecord(payload) && typeof payload.screenID === "string") glideTo(payload.screenID);
    });
    return () => subscriptions.dispose();
    // The handlers read the live values through refs.
  }, [inShell]);

  useEffect(() => {
    if (preview?.hoop) hoop.show(activeDisplay(env.displays, "primary"), "right", { streak: 2, swishTick: 1 });
  }, []);

  const swallowClick = () => {
    if (!dragHappened.current) return false;
    dragHappened.current = false;
    return true;
  };

  const shownPlacement = gliding?.placement ?? placement;
  const display = activeDisplay(env.displays, shownPlacement.screenID);
  const windowOrigin = (): Point => {
    if (!inShell) return { x: 0, y: 0 };
    if (orb && env.overlayMode === "monitor") return { x: nearestDisplay(env.displays, orb.centre).frame.x, y: nearestDisplay(env.displays, orb.centre).frame.y };
    if (orb) return { x: Math.round(orb.centre.x - HALF_ORB), y: Math.round(orb.centre.y - HALF_ORB) };
    return origin.current;
  };

  return {
    env, reduceMotion, placement: shownPlacement, display, orb, gliding: gliding !== null, travel, cheer, squash,
    fullScreen: placement.screenID !== "" && fullScreenIds.includes(placement.screenID),
    hoop, sendDocked, pointerDown, swallowClick, windowOrigin,
    previewFrame: (layout: IslandLayout) => dockedFrame(layout, shownPlacement, display, "docked"),
  };
}

export type IslandMotion = ReturnType<typeof useIslandMotion>;
