// The fixed tables of the onboarding panels: colours, avatars, voices, discovery channels,
// languages, skills, permission texts, lessons, tour dots and jumper labels.
import type { FaceAvatar, FaceColorName } from "../../common/appearance";

export type EyeColor = { id: FaceColorName; hex: string; name: string };

export const EYE_COLORS: EyeColor[] = [
  { id: "white", hex: "#f8fafc", name: "White" },
  { id: "mint", hex: "#38d9a9", name: "Mint" },
  { id: "sky", hex: "#38bdf7", name: "Sky" },
  { id: "lavender", hex: "#a78bfa", name: "Lavender" },
  { id: "pink", hex: "#f472b6", name: "Pink" },
  { id: "amber", hex: "#fbbf24", name: "Amber" },
];

export const EYE_AVATARS: { id: FaceAvatar; name: string }[] = [
  { id: "classic", name: "Classic" },
  { id: "glow", name: "Glow" },
  { id: "sparkle", name: "Sparkle" },
  { id: "pixel", name: "Pixel" },
  { id: "beads", name: "Beads" },
];

export type Voice = { id: string; name: string; trait: string; blurb: string };

export const VOICES: Voice[] = [
  { id: "Aoede", name: "Aoede", trait: "Warm default", blurb: "Warm, clear, and easy to listen to." },
  { id: "Kore", name: "Kore", trait: "Crisp", blurb: "Clean edges, direct pacing, and steady clarity." },
  { id: "Leda", name: "Leda", trait: "Light & bright", blurb: "Light and expressive; keeps things moving." },
  { id: "Puck", name: "Puck", trait: "Lively", blurb: "Upbeat and quick on its feet; great for momentum." },
  { id: "Charon", name: "Charon", trait: "Calm & even", blurb: "Even-keeled and composed; grounded delivery." },
  { id: "Fenrir", name: "Fenrir", trait: "Deep & steady", blurb: "Measured and resonant; clear and unhurried." },
];

export const DISCOVERY_CHANNELS: { id: string; title: string }[] = [
  { id: "instagramAd", title: "Instagram Ad" },
  { id: "instagram", title: "Instagram" },
  { id: "youtubeAd", title: "YouTube Ad" },
  { id: "youtube", title: "YouTube" },
  { id: "tiktok", title: "TikTok" },
  { id: "xAd", title: "X Ad" },
  { id: "x", title: "X" },
  { id: "linkedin", title: "LinkedIn" },
  { id: "reddit", title: "Reddit" },
  { id: "chatgpt", title: "ChatGPT" },
  { id: "claude", title: "Claude" },
  { id: "google", title: "Google" },
  { id: "friend", title: "A friend" },
  { id: "other", title: "Other" },
];

export type Language = { code: string; native: string; english: string; rtl: boolean };

function language(code: string, native: string, english: string, rtl = false): Language {
  return { code, native, english, rtl };
}

export const LANGUAGES: Language[] = [
  language("en", "English", "English"),
  language("no", "Norsk", "Norwegian"),
  language("sv", "Svenska", "Swedish"),
  language("da", "Dansk", "Danish"),
  language("de", "Deutsch", "German"),
  language("fr", "Français", "French"),
  language("es", "Español", "Spanish"),
  language("it", "Italiano", "Italian"),
  language("pt-BR", "Português (Brasil)", "Portuguese (Brazil)"),
  language("pt-PT", "Português", "Portuguese"),
  language("nl", "Nederlands", "Dutch"),
  language("pl", "Polski", "Polish"),
  language("fi", "Suomi", "Finnish"),
  language("ja", "日本語", "Japanese"),
  language("ko", "한국어", "Korean"),
  language("zh-Hans", "简体中文", "Chinese (Simplified)"),
  language("zh-Hant", "繁體中文", "Chinese (Traditional)"),
  language("ar", "العربية", "Arabic", true),
  language("he", "עברית", "Hebrew", true),
  language("hi", "हिन्दी", "Hindi"),
  language("tr", "Türkçe", "Turkish"),
  language("uk", "Українська", "Ukrainian"),
  language("ru", "Русский", "Russian"),
  language("vi", "Tiếng Việt", "Vietnamese"),
];

export const SKILL_CATEGORIES = ["Productivity", "Developer", "Creative", "Communication", "Media"] as const;
export type SkillCategory = (typeof SKILL_CATEGORIES)[number];

export type Skill = { id: string; name: string; subtitle: string; category: SkillCategory; macOnly: boolean };

function skill(id: string, name: string, subtitle: string, category: SkillCategory, macOnly = false): Skill {
  return { id, name, subtitle, category, macOnly };
}

export const SKILLS: Skill[] = [
  skill("google-workspace", "Google Workspace", "Gmail, Calendar, Drive, Docs & Sheets", "Productivity"),
  skill("apple-notes", "Apple Notes", "Create, search, and edit notes", "Productivity", true),
  skill("apple-reminders", "Apple Reminders", "Add, list, and complete reminders", "Productivity", true),
  skill("notion", "Notion", "Pages, databases, blocks, and search", "Productivity"),
  skill("obsidian", "Obsidian", "Read, search, and edit vault notes", "Productivity"),
  skill("airtable", "Airtable", "Records CRUD, filters, and upserts", "Productivity"),
  skill("ocr-and-documents", "OCR & Documents", "Extract text from PDFs and scans", "Productivity"),
  skill("powerpoint", "PowerPoint", "Create, read, and edit .pptx decks", "Productivity"),
  skill("claude-code", "Claude Code", "Its sessions show up in Zanvel", "Developer"),
  skill("codex", "Codex", "Delegate coding to Codex CLI", "Developer"),
  skill("linear", "Linear", "Manage issues, projects, and teams", "Developer"),
  skill("github-pr-workflow", "GitHub PR Workflow", "Branches, commits, PRs, CI, merges", "Developer"),
  skill("github-code-review", "GitHub Code Review", "Review diffs and inline PR comments", "Developer"),
  skill("github-issues", "GitHub Issues", "Create, triage, label, assign issues", "Developer"),
  skill("github-repo-management", "GitHub Repos", "Clone, fork, remotes, and releases", "Developer"),
  skill("github-auth", "GitHub Auth", "HTTPS tokens, SSH keys, gh login", "Developer"),
  skill("claude-design", "Claude Design", "HTML prototypes, decks, and landings", "Creative"),
  skill("excalidraw", "Excalidraw", "Hand-drawn architecture diagrams", "Creative"),
  skill("blender", "Blender", "3D geometry, materials, and rigging", "Creative"),
  skill("imessage", "iMessage", "Send and receive Messages", "Communication", true),
  skill("findmy", "Find My", "Track devices and tags", "Communication"),
  skill("maps", "Maps", "Geocode, POIs, routes, and timezones", "Communication"),
  skill("spotify", "Spotify", "Play, search, queue, and playlists", "Media"),
  skill("youtube-content", "YouTube", "Transcripts to summaries and blogs", "Media"),
  skill("polymarket", "Polymarket", "Markets, prices, and orderbooks", "Media"),
];

export type PermissionText = { id: string; title: string; short: string; explanation: string; privacy: string; action: string };

export const PERMISSION_TEXTS: PermissionText[] = [
  {
    id: "microphone",
    title: "Let me hear you",
    short: "Mic",
    explanation:
      "The microphone powers push-to-talk, HUD follow-up voice, and handoff capture. Nothing stays hot in the background unless you explicitly start it.",
    privacy: "Only while you're holding Right Ctrl.",
    action: "Allow Microphone",
  },
  {
    id: "screenRecording",
    title: "Let me see your screen",
    short: "Screen",
    explanation: "I look at your screen when you ask, so I can point at things and draw on it.",
    privacy: "I only see your screen when you press the hotkey.",
    action: "Grant Screen Capture",
  },
  {
    id: "accessibility",
    title: "I need input permissions.",
    short: "Accessibility",
    explanation:
      "Zanvel uses accessibility APIs to follow the focused app, attach to text inputs, and keep the companion connected to your workflow.",
    privacy: "Needed for focus tracking and handoff, not background watching.",
    action: "Grant Accessibility",
  },
];

export type DemoLesson = { title: string; body: string; say: string | null; done: string };

export const DEMO_LESSONS: Record<string, DemoLesson> = {
  drawDemo: {
    title: "Ask me about your screen",
    body: "Hold Right Ctrl, ask about anything you can see, then let go. I point and draw right on it.",
    say: "What is this on my screen?",
    done: "drawn on your screen",
  },
  drawHologram: {
    title: "Now ask for a hologram",
    body: "Hold Right Ctrl and ask how something works. I build it in 3D in front of you.",
    say: "How does a rocket work?",
    done: "that was a 3D hologram",
  },
  drawToAsk: {
    title: "Circle anything, ask about it",
    body: "Hold Right Ctrl, circle something on your screen with the pointer, ask about it, then let go.",
    say: "What does this mean?",
    done: "circled and answered",
  },
  zanvelDrive: {
    title: "I can drive your computer too",
    body: "Hold Right Ctrl and ask me to do something. I take the mouse while you watch. Press Esc or move the mouse and it's yours again.",
    say: "Open Notepad and write a to-do list",
    done: "that was me on your mouse",
  },
  textMode: {
    title: "Text mode",
    body: "Double-tap Ctrl and type to me instead of talking.",
    say: null,
    done: "the composer is open in my drop",
  },
};

export type PracticeLesson = {
  title: string;
  body: string;
  hint: string;
  placeholder: string;
  done: string;
  message: string | null;
  textKey: "emailDraftText" | "dictationText" | "editText";
};

export const PRACTICE_LESSONS: Record<string, PracticeLesson> = {
  emailDraft: {
    title: "Three taps and I write the reply",
    body: "Click the box below.",
    hint: "Double-tap Right Ctrl, say nothing, then tap once more to write the reply.",
    placeholder: "Your reply…",
    done: "written at your cursor",
    message: "Mom: Why is there a goat in the backyard? It's eating the patio chairs and looks proud of itself.",
    textKey: "emailDraftText",
  },
  dictation: {
    title: "Dictate anywhere",
    body: "Click the box below.",
    hint: "Double-tap Right Ctrl, talk, then tap Right Ctrl to send.",
    placeholder: "Your words land here…",
    done: "typed from your voice",
    message: null,
    textKey: "dictationText",
  },
  editText: {
    title: "Or just type",
    body: "Click the box below.",
    hint: 'Double-tap Right Ctrl, type a change like "make it fancy", and press Enter.',
    placeholder: "Your words land here…",
    done: "changed as you typed",
    message: null,
    textKey: "editText",
  },
};

export const SAMPLE_ASKS = [
  "Explain what's on my screen",
  "Show me a heart in 3D",
  "Please write a reply to this email",
  "Build me a simple landing page for my idea",
];

export const DOT_TITLES: Record<string, string> = {
  micCheck: "Mic",
  speakerCheck: "Speaker",
  voiceHello: "Voice",
  zanvelInterview: "Interview",
  drawDemo: "Draw",
  drawHologram: "Hologram",
  drawToAsk: "Circle",
  zanvelDrive: "Drive",
  textMode: "Text",
  emailDraft: "Email",
  dictation: "Dictate",
  editText: "Edit",
  finale: "Finale",
};

const FOOTER_HINTS: Record<string, string> = {
  textMode: "tap Ctrl twice, quickly",
  zanvelDrive: "Esc stops driving",
  emailDraft: "double-tap, then tap again",
  dictation: "double-tap, talk, tap to send",
  editText: "double-tap, type, Enter",
  drawToAsk: "hold + drag circle",
};

export function footerHint(step: string): string {
  return FOOTER_HINTS[step] ?? "tap or hold to talk";
}

export const JUMPER_LABELS: Record<string, string> = {
  whatIsZanvel: "A1 Welcome",
  whereZanvelLives: "A2 Top Bar",
  zanvelGetsLost: "A3 Taskbar",
  whereHeardAbout: "A4 Source",
  pickLanguage: "A5 App Lang",
  pickVoiceLanguage: "A6 Voice Lang",
  openZanvel: "A7 Color",
  hatched: "A8 Hatch+Voice",
  skillSelection: "A9 Skills",
  subagents: "A10 Zanvel Chat",
  readyToStart: "A11 Sign In",
  notchPermissions: "B Permissions",
  tourInvite: "D Tour Invite",
  micCheck: "E1 Mic",
  speakerCheck: "E2 Speaker",
  voiceHello: "E3 Hello",
  zanvelInterview: "E4 Interview",
  drawDemo: "E5 Draw",
  drawHologram: "E5b Hologram",
  drawToAsk: "E6 Circle",
  zanvelDrive: "E7 Drive",
  textMode: "E8 Text Mode",
  emailDraft: "E9 Email",
  dictation: "E10 Dictate",
  editText: "E11 Edit",
  finale: "E12 Finale",
  skipWinBack: "F Win-Back",
  completed: "Done",
};
