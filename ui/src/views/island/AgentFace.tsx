// An agent's face: the shared face in the agent's generated colours and proportions, with the
// look's extras drawn over it.
import { useMemo } from "react";
import { Face } from "../../common/face/Face";
import type { FaceInputs } from "../../common/face/faceModel";
import { agentLook, lookExtras, type ExtraShape } from "./agentLook";

type Props = { agentKey: string; avoidingZanvelColor: string; inputs: FaceInputs; width: number; height: number; reduceMotion: boolean };

function Shape({ shape }: { shape: ExtraShape }) {
  if (shape.kind === "line") {
    return <line x1={shape.x1} y1={shape.y1} x2={shape.x2} y2={shape.y2} stroke={shape.color} strokeOpacity={shape.opacity} strokeWidth={shape.width} strokeLinecap="round" />;
  }
  if (shape.kind === "rect") {
    return <rect x={shape.x} y={shape.y} width={shape.width} height={shape.height} rx={shape.rx} fill="none" stroke={shape.color} strokeOpacity={shape.opacity} strokeWidth={shape.strokeWidth} strokeLinecap="round" />;
  }
  return shape.fill
    ? <circle cx={shape.cx} cy={shape.cy} r={shape.r} fill={shape.fill} fillOpacity={shape.opacity} />
    : <circle cx={shape.cx} cy={shape.cy} r={shape.r} fill="none" stroke={shape.stroke} strokeOpacity={shape.opacity} strokeWidth={shape.width} />;
}

export function AgentFace({ agentKey, avoidingZanvelColor, inputs, width, height, reduceMotion }: Props) {
  const look = useMemo(() => agentLook(agentKey, avoidingZanvelColor), [agentKey, avoidingZanvelColor]);
  const extras = useMemo(() => lookExtras(look, width, height), [look, width, height]);
  return (
    <span className="island-agent-face" style={{ position: "relative", display: "inline-block", width, height }}>
      <span style={{ position: "absolute", inset: 0, transform: `scale(${look.proportion.scaleX}, ${look.proportion.scaleY})` }}>
        <Face inputs={inputs} width={width} height={height} avatar={look.avatar} mood={look.mood} color="white" tintOverride={look.colorCss} inkOverride={look.pupilInkCss} reduceMotion={reduceMotion} />
      </span>
      {extras.length > 0 && (
        <svg width={width} height={height} style={{ position: "absolute", inset: 0, pointerEvents: "none" }} aria-hidden="true">
          {extras.map((shape, i) => <Shape key={i} shape={shape} />)}
        </svg>
      )}
    </span>
  );
}
