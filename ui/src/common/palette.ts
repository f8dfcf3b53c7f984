// The fixed colours of the overlay pages and the two theme palettes that phase colours, prompt
// accents, spinners and nudge dots are taken from. The stylesheet's tokens carry the same values.

export const basePalette = {
  surface: "#000000",
  surfaceRow: "rgba(255, 255, 255, 0.05)",
  surfaceRowHover: "rgba(255, 255, 255, 0.11)",
  surfaceRowDone: "rgba(255, 255, 255, 0.025)",
  surfaceButton: "rgba(255, 255, 255, 0.14)",
  surfaceButtonHover: "rgba(255, 255, 255, 0.22)",
  rimNeutral: "rgba(255, 255, 255, 0.16)",
  rimSubtle: "rgba(255, 255, 255, 0.08)",
  divider: "rgba(255, 255, 255, 0.09)",
  textPrimary: "rgba(255, 255, 255, 0.96)",
  textMuted: "rgba(255, 255, 255, 0.46)",
  bubbleGlassDarkSolid: "#28282c",
  bubbleGlassDarkText: "rgba(255, 255, 255, 0.95)",
  bubbleGlassDarkRim: "rgba(255, 255, 255, 0.28)",
  bubbleUserDarkInk: "rgb(8, 26, 41)",
  bubbleUserDarkFill: "rgba(56, 189, 247, 0.92)",
  bubbleUserDarkBorder: "rgba(255, 255, 255, 0.35)",
  accentSystem: "rgb(56, 189, 247)",
  accentSystemLight: "rgb(143, 222, 255)",
  accentThinking: "rgb(130, 140, 250)",
  accentVoice: "rgb(250, 191, 48)",
  accentError: "rgb(245, 71, 92)",
  accentErrorLight: "rgb(255, 143, 153)",
  accentConnect: "rgb(179, 224, 255)",
  accentNudge: "rgb(255, 138, 41)",
  accentSuccess: "rgb(64, 214, 122)",
  accentMuted: "rgba(255, 255, 255, 0.52)",
  composerSendReadyInk: "#000000",
  bubbleGlassLightSolid: "#fafafc",
  bubbleGlassLightText: "#121214",
  bubbleGlassLightRim: "rgba(255, 255, 255, 0.85)",
  bubbleUserLightFill: "rgba(0, 122, 214, 0.94)",
  bubbleUserLightBorder: "rgba(255, 255, 255, 0.28)",
  hoverExtraText: "rgba(255, 255, 255, 0.84)",
} as const;

export type ThemePalette = {
  surfaceRow: string;
  surfaceRowHover: string;
  surfaceRowDone: string;
  surfaceButton: string;
  surfaceButtonHover: string;
  rimNeutral: string;
  rimSubtle: string;
  divider: string;
  textPrimary: string;
  textSecondary: string;
  textMuted: string;
  accentSystem: string;
  accentSystemLight: string;
  accentThinking: string;
  accentVoice: string;
  accentError: string;
  accentErrorLight: string;
  accentConnect: string;
  accentNudge: string;
  accentSuccess: string;
  accentMuted: string;
  spinnerTrack: string;
  nudgeStroke: string;
};

export const darkPalette: ThemePalette = {
  surfaceRow: basePalette.surfaceRow,
  surfaceRowHover: basePalette.surfaceRowHover,
  surfaceRowDone: basePalette.surfaceRowDone,
  surfaceButton: basePalette.surfaceButton,
  surfaceButtonHover: basePalette.surfaceButtonHover,
  rimNeutral: basePalette.rimNeutral,
  rimSubtle: basePalette.rimSubtle,
  divider: basePalette.divider,
  textPrimary: basePalette.textPrimary,
  textSecondary: "rgba(255, 255, 255, 0.76)",
  textMuted: "rgba(255, 255, 255, 0.62)",
  accentSystem: basePalette.accentSystem,
  accentSystemLight: basePalette.accentSystemLight,
  accentThinking: basePalette.accentThinking,
  accentVoice: basePalette.accentVoice,
  accentError: basePalette.accentError,
  accentErrorLight: basePalette.accentErrorLight,
  accentConnect: basePalette.accentConnect,
  accentNudge: basePalette.accentNudge,
  accentSuccess: basePalette.accentSuccess,
  accentMuted: basePalette.accentMuted,
  spinnerTrack: "rgba(255, 255, 255, 0.14)",
  nudgeStroke: "rgba(0, 0, 0, 0.85)",
};

export const lightPalette: ThemePalette = {
  surfaceRow: "rgba(0, 0, 0, 0.06)",
  surfaceRowHover: "rgba(0, 0, 0, 0.12)",
  surfaceRowDone: "rgba(0, 0, 0, 0.03)",
  surfaceButton: "rgba(0, 0, 0, 0.09)",
  surfaceButtonHover: "rgba(0, 0, 0, 0.15)",
  rimNeutral: "rgba(0, 0, 0, 0.22)",
  rimSubtle: "rgba(0, 0, 0, 0.10)",
  divider: "rgba(0, 0, 0, 0.12)",
  textPrimary: "rgba(0, 0, 0, 0.92)",
  textSecondary: "rgba(0, 0, 0, 0.70)",
  textMuted: "rgba(0, 0, 0, 0.56)",
  accentSystem: "rgb(0, 122, 214)",
  accentSystemLight: "rgb(15, 143, 230)",
  accentThinking: "rgb(82, 89, 214)",
  accentVoice: "rgb(209, 122, 0)",
  accentError: "rgb(209, 36, 56)",
  accentErrorLight: "rgb(219, 46, 66)",
  accentConnect: "rgb(36, 117, 199)",
  accentNudge: "rgb(235, 107, 13)",
  accentSuccess: "rgb(26, 148, 71)",
  accentMuted: "rgba(0, 0, 0, 0.45)",
  spinnerTrack: "rgba(0, 0, 0, 0.14)",
  nudgeStroke: "rgba(255, 255, 255, 0.85)",
};

export function themePalette(isLight: boolean): ThemePalette {
  return isLight ? lightPalette : darkPalette;
}
