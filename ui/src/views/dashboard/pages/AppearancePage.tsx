// Appearance: the eyes' avatar, colour and mood, three behaviours and the overlays' glass.
import { FACE_AVATARS, FACE_COLORS, FACE_MOODS, type FaceAvatar, type FaceColorName, type FaceMood } from "../../../common/appearance";
import { Face } from "../../../common/face/Face";
import type { FaceInputs } from "../../../common/face/faceModel";
import { Divider, PageScroll, SectionCard, SettingRow, ToggleSwitch } from "../blocks";
import { clarityPercent, glassPreviewAlpha } from "../captions";
import { useDashboardShell } from "../shellContext";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type AppearanceView = {
  avatar: string;
  eyeColor: string;
  mood: string;
  hideDuringVideo: boolean;
  besideFields: boolean;
  agentsFollowScreen: boolean;
  glassStyle: string;
  glassClarity: number;
  appearance: string;
};

export const fallbackAppearance: AppearanceView = {
  avatar: "classic",
  eyeColor: "white",
  mood: "happy",
  hideDuringVideo: true,
  besideFields: true,
  agentsFollowScreen: true,
  glassStyle: "tinted",
  glassClarity: 0.5,
  appearance: "dark",
};

const LABELS: Record<string, string> = {
  classic: "Classic", glow: "Glow", sparkle: "Sparkle", pixel: "Pixel", beads: "Beads",
  white: "White", mint: "Mint", sky: "Sky", lavender: "Lavender", pink: "Pink", amber: "Amber",
  happy: "Happy", playful: "Playful", calm: "Calm", sassy: "Sassy",
};

export const EYE_COLORS: Record<FaceColorName, string> = {
  white: "#ffffff", mint: "#73f2c7", sky: "#73bfff", lavender: "#bd9eff", pink: "#ff8cb8", amber: "#ffc252",
};

const GLASS_STYLES = [
  { id: "tinted", label: "Tinted", caption: "Frosted glass tinted for legibility on any wallpaper." },
  { id: "clear", label: "Clear", caption: "More translucent glass that lets more of your desktop through." },
  { id: "solid", label: "Solid", caption: "Opaque surfaces with maximum contrast." },
];

const IDLE_INPUTS: FaceInputs = { phase: "idle", micLevel: 0, outLevel: 0, micClosed: false };

function shown<T extends string>(allowed: readonly T[], value: string, fallback: T): T {
  return allowed.find((entry) => entry === value) ?? fallback;
}

export function shownLook(view: AppearanceView): { avatar: FaceAvatar; color: FaceColorName; mood: FaceMood } {
  return { avatar: shown(FACE_AVATARS, view.avatar, "classic"), color: shown(FACE_COLORS, view.eyeColor, "white"), mood: shown(FACE_MOODS, view.mood, "happy") };
}

type Update = (payload: Record<string, unknown>) => void;

function FaceCard({ view, update }: { view: AppearanceView; update: Update }) {
  const look = shownLook(view);
  const behaviours: [keyof AppearanceView, string, string][] = [
    ["hideDuringVideo", "Hide during full-screen video", "While Zanvel is idle. Point at the drop to bring the eyes back."],
    ["besideFields", "Eyes beside text fields", "Zanvel watches from the left of the field you type in and reacts to typing, editing and talking."],
    ["agentsFollowScreen", "Sub-agents follow your screen", "The zoo and sub-agent heads move to the screen your pointer is on. Off: they stay on the screen you last dragged the zoo to."],
  ];
  return (
    <SectionCard title="Face">
      <div className="dash-avatar-grid">
        {FACE_AVATARS.map((avatar) => (
          <button key={avatar} type="button" className="dash-avatar-btn" data-avatar={avatar} onClick={() => update({ avatar })}>
            <span className={avatar === look.avatar ? "dash-avatar-box dash-avatar-box--selected" : "dash-avatar-box"}>
              <Face inputs={IDLE_INPUTS} width={52} height={36} avatar={avatar} color={look.color} mood={look.mood} animated={false} />
            </span>
            <span className="dash-caption">{LABELS[avatar]}</span>
          </button>
        ))}
      </div>
      <Divider />
      <div className="dash-row">
        <div className="dash-title">Eye color</div>
        <div className="dash-spacer" />
        <div className="dash-row dash-row--swatches">
          {FACE_COLORS.map((color) => (
            <button
              key={color}
              type="button"
              title={LABELS[color]}
              aria-label={LABELS[color]}
              className={color === look.color ? "dash-swatch dash-swatch--selected" : "dash-swatch"}
              onClick={() => update({ eyeColor: color })}
            >
              <span className="dash-swatch-dot" style={{ background: EYE_COLORS[color] }} />
            </button>
          ))}
        </div>
      </div>
      <Divider />
      <div className="dash-row">
        <div className="dash-title">Mood</div>
        <div className="dash-spacer" />
        <div className="dash-segmented">
          {FACE_MOODS.map((mood) => (
            <button key={mood} type="button" className={mood === look.mood ? "active" : ""} onClick={() => update({ mood })}>
              {LABELS[mood]}
            </button>
          ))}
        </div>
      </div>
      {behaviours.map(([key, title, caption]) => (
        <div key={key} className="dash-col dash-col--gap-sm">
          <Divider />
          <SettingRow title={title} caption={caption}>
            <ToggleSwitch checked={view[key] === true} label={title} onChange={(value) => update({ [key]: value })} />
          </SettingRow>
        </div>
      ))}
    </SectionCard>
  );
}

function GlassPreview({ view }: { view: AppearanceView }) {
  const look = shownLook(view);
  const alpha = glassPreviewAlpha(view.glassStyle, view.glassClarity);
  const circle = alpha ? `rgba(18, 18, 22, ${alpha.circle})` : "#000000";
  const card = alpha ? `rgba(18, 18, 22, ${alpha.card})` : "#121214";
  return (
    <div className="dash-glass-preview">
      <div className="dash-glass-circle" style={{ background: circle }}>
        <Face inputs={IDLE_INPUTS} width={32} height={24} avatar={look.avatar} color={look.color} mood={look.mood} animated={false} />
      </div>
      <div className="dash-glass-card" style={{ background: card }}>
        <div className="dash-glass-name">Zanvel</div>
        <div className="dash-glass-line1">Send the signed lease</div>
        <div className="dash-glass-line2">Review launch notes</div>
      </div>
    </div>
  );
}

function GlassCard({ view, update }: { view: AppearanceView; update: Update }) {
  const solid = view.glassStyle === "solid";
  const style = GLASS_STYLES.find((entry) => entry.id === view.glassStyle) ?? GLASS_STYLES[0];
  return (
    <SectionCard title="Glass">
      <GlassPreview view={view} />
      <Divider />
      <div className="dash-row">
        <div className="dash-title">Style</div>
        <div className="dash-spacer" />
        <div className="dash-segmented">
          {GLASS_STYLES.map((entry) => (
            <button key={entry.id} type="button" className={entry.id === view.glassStyle ? "active" : ""} onClick={() => update({ glassStyle: entry.id })}>
              {entry.label}
            </button>
          ))}
        </div>
      </div>
      <div className="dash-caption">{style.caption}</div>
      <Divider />
      <div className={solid ? "dash-col dash-col--gap-sm dash-dimmed" : "dash-col dash-col--gap-sm"}>
        <div className="dash-row">
          <div className="dash-title">See-through</div>
          <div className="dash-spacer" />
          <span className="dash-caption dash-mono">{clarityPercent(view.glassClarity)}</span>
        </div>
        <div className="dash-row">
          <span className="dash-caption">Opaque</span>
          <input
            type="range"
            className="dash-grow"
            aria-label="See-through"
            min={0}
            max={1}
            step={0.01}
            value={view.glassClarity}
            disabled={solid}
            onChange={(event) => update({ glassClarity: Number(event.target.value) })}
          />
          <span className="dash-caption">Clear</span>
        </div>
      </div>
    </SectionCard>
  );
}

export function AppearancePage() {
  const shell = useDashboardShell();
  const { record: view, send } = usePageRecord(fallbackAppearance);
  useFetchOnMount(() => send(...FIRST_COMMANDS.appearance));
  const update: Update = (payload) =>
    ignoreFailure(
      send("dashboard_appearance_update", { payload }).then((reply) => {
        if (reply && (reply.appearance === "light" || reply.appearance === "dark")) shell.setAppearance(reply.appearance);
      }),
    );
  return (
    <PageScroll>
      <FaceCard view={view} update={update} />
      <GlassCard view={view} update={update} />
    </PageScroll>
  );
}
