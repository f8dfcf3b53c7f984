// The small pieces every onboarding panel uses: brand mark, header, keycap, spoken bubble and
// success pill.
import type { CSSProperties, ReactNode } from "react";
import type { FaceAvatar, FaceColorName } from "../../common/appearance";
import { Face } from "../../common/face/Face";
import type { FaceInputs } from "../../common/face/faceModel";
import { useOnboarding } from "./onboardingContext";
import { accentOf, tint } from "./panelValues";

const IDLE_INPUTS: FaceInputs = { phase: "idle", micClosed: false, micLevel: 0, outLevel: 0, awake: true, startAwake: true };

export function idleFaceInputs(): FaceInputs {
  return IDLE_INPUTS;
}

type BrandMarkProps = { size?: number; pointer?: boolean; glowing?: boolean; color?: string };

export function BrandMark({ size = 44, pointer = false, glowing = true, color }: BrandMarkProps) {
  const { state, accent: pickedAccent } = useOnboarding();
  const colorId = color ?? state.pickedEyeColor;
  const accent = color ? accentOf(color) : pickedAccent;
  const blinking = !state.cleanCaptureMode;
  if (pointer) {
    return (
      <svg
        className="onb-brand-mark"
        width={size}
        height={size}
        viewBox="0 0 64 64"
        style={glowing && accent ? { filter: `drop-shadow(0 0 12px ${tint(accent, "77")})` } : undefined}
        aria-hidden="true"
      >
        <path d="M10 5 L55 33 L33 37 L23 58 Z" fill={accent ?? "none"} stroke="#ffffff" strokeWidth={3} strokeLinejoin="round" />
      </svg>
    );
  }
  const shell: CSSProperties = {
    width: size,
    height: Math.round(size * 0.78),
    borderRadius: Math.round(size * 0.34),
    borderColor: tint(accent, "70"),
    boxShadow: glowing && accent ? `0 0 18px ${accent}66, 0 0 36px ${accent}2e` : undefined,
  };
  return (
    <div className="onb-brand-shell" style={shell} data-testid="brand-mark">
      <Face
        inputs={IDLE_INPUTS}
        width={Math.round(size * 0.84)}
        height={Math.round(size * 0.56)}
        avatar={state.pickedEyeAvatar as FaceAvatar}
        color={colorId as FaceColorName}
        mood="happy"
        animated={blinking}
        reduceMotion={!blinking}
      />
    </div>
  );
}

export function Header({ title, subtitle }: { title: string; subtitle?: string }) {
  return (
    <div className="onb-header">
      <div className="onb-title">{title}</div>
      {subtitle && <div className="onb-subtitle">{subtitle}</div>}
    </div>
  );
}

export function Keycap({ symbol, name, pressed = false }: { symbol: string; name: string; pressed?: boolean }) {
  const { accent } = useOnboarding();
  const look: CSSProperties | undefined =
    pressed && accent ? { background: accent, borderColor: accent, boxShadow: `0 0 12px ${tint(accent, "77")}` } : undefined;
  return (
    <span
      className={pressed ? "onb-keycap is-pressed" : "onb-keycap"}
      style={look}
      role="img"
      aria-label={pressed ? `${name} key, pressed` : `${name} key`}
    >
      <span className="onb-keycap-sym">{symbol}</span>
      <span className="onb-keycap-name">{name}</span>
    </span>
  );
}

export function SpokenBubble({ text }: { text: string }) {
  const { accent } = useOnboarding();
  const quote: CSSProperties = { color: accent ?? undefined };
  return (
    <div className="onb-spoken-bubble" style={{ borderColor: tint(accent, "60") }}>
      <span style={quote}>“</span>
      {text}
      <span style={quote}>”</span>
    </div>
  );
}

export function SuccessPill({ text }: { text: string }) {
  return <div className="onb-success-pill">✓ {text}</div>;
}

export function Spacer() {
  return <div className="onb-spacer" />;
}

export function StepColumn({ center = false, children }: { center?: boolean; children: ReactNode }) {
  return <div className={center ? "onb-step-col onb-center" : "onb-step-col"}>{children}</div>;
}

// A gel button painted in the accent with black text.
export function accentButton(accent: string | null): CSSProperties | undefined {
  return accent ? { background: accent, color: "#000000" } : undefined;
}
