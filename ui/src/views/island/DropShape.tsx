// The drop's drawing: the black fill with its ears, the glow of the accent and the rim; or the
// orb's disc and ring.
import { useId, useMemo } from "react";
import { basePalette, darkPalette } from "../../common/palette";
import { toRgba } from "../../common/appearance";
import { dropContour, type Edge } from "./layout";

type Props = {
  width: number;
  height: number;
  earRadius: number;
  outerCornerRadius: number;
  edge: Edge;
  orb: boolean;
  cheer: boolean;
  composing: boolean;
  accent: string | null;
  errorGlow: boolean;
};

export function DropShape({ width, height, earRadius, outerCornerRadius, edge, orb, cheer, composing, accent, errorGlow }: Props) {
  const id = useId().replace(/:/g, "");
  const paths = useMemo(() => dropContour(width, height, earRadius, outerCornerRadius, edge), [width, height, earRadius, outerCornerRadius, edge]);
  if (orb) {
    const r = Math.min(width, height) / 2;
    const s = cheer ? 1.5 : 1;
    return (
      <svg className="island-drop-svg" width={width} height={height} aria-hidden="true">
        <defs>
          <linearGradient id={`orb-stroke-${id}`} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor="white" stopOpacity={0.34} />
            <stop offset="100%" stopColor="white" stopOpacity={0.12} />
          </linearGradient>
        </defs>
        <circle cx={width / 2} cy={height / 2} r={r} fill={basePalette.surface} />
        <circle cx={width / 2} cy={height / 2} r={Math.max(1, r - s / 2)} fill="none" strokeWidth={s} stroke={cheer ? darkPalette.accentSuccess : `url(#orb-stroke-${id})`} />
      </svg>
    );
  }
  return (
    <svg className="island-drop-svg" width={width} height={height} aria-hidden="true">
      <defs>
        <clipPath id={`drop-clip-${id}`}><path d={paths.fill} /></clipPath>
        {accent && (
          <radialGradient id={`drop-glow-${id}`} cx={width / 2} cy={height / 2} r={0.55 * Math.max(width, height)} gradientUnits="userSpaceOnUse">
            <stop offset="0%" stopColor={toRgba(accent, errorGlow ? 0.16 : 0.1)} />
            <stop offset="100%" stopColor={toRgba(accent, 0)} />
          </radialGradient>
        )}
        <linearGradient id={`drop-rim-${id}`} x1="0" y1="0" x2="1" y2="0">
          <stop offset="0%" stopColor={darkPalette.rimSubtle} />
          <stop offset="35%" stopColor={darkPalette.rimNeutral} />
          <stop offset="50%" stopColor={accent ? toRgba(accent, 0.45) : darkPalette.rimNeutral} />
          <stop offset="65%" stopColor={darkPalette.rimNeutral} />
          <stop offset="100%" stopColor={darkPalette.rimSubtle} />
        </linearGradient>
      </defs>
      <path d={paths.fill} fill={basePalette.surface} />
      {accent && !composing && <rect width={width} height={height} fill={`url(#drop-glow-${id})`} clipPath={`url(#drop-clip-${id})`} />}
      <path d={paths.contour} fill="none" strokeWidth={0.75} stroke={composing ? `url(#drop-rim-${id})` : darkPalette.rimSubtle} />
    </svg>
  );
}
