// The account page's record and its fallback.
export type ProviderOption = {
  id: string;
  title: string;
  keyHint: string;
  keyPlaceholder: string;
  defaultChatModel: string;
  defaultFastModel: string;
  usesVekSignIn: boolean;
};

export type AccountView = {
  backend: string;
  backends: ProviderOption[];
  providerReady: boolean;
  providerSubtitle: string;
  voiceText: string | null;
  geminiKey: string;
  textKey: string;
  baseUrl: string;
  chatModel: string;
  fastModel: string;
  liveModel: string;
  defaultWorkerModel: string;
  defaultMemoryModel: string;
  defaultLiveModel: string;
  signedIn: boolean;
  waitlisted: boolean;
  email: string | null;
  usageText: string;
  // Why this build offers no sign-in; null where signing in can be offered.
  signInUnavailable: string | null;
  usingCustomGateway: boolean;
  customGatewayUrl: string;
  customFirebaseApiKey: string;
  defaultGatewayUrl: string;
  cloudEnabled: boolean;
  cloudStatusText: string;
  cloudFailure: string | null;
  relayAutomatic: boolean;
  testFlightUrl: string | null;
  invitesLoaded: boolean;
  invitesLeft: number | null;
  sentInvites: { email: string; joined: boolean }[];
};

export const fallbackAccount: AccountView = {
  backend: "cloud",
  backends: [
    {
      id: "cloud",
      title: "Zanvel Cloud",
      keyHint: "",
      keyPlaceholder: "",
      defaultChatModel: "gemini-3.5-flash",
      defaultFastModel: "gemini-3.5-flash-lite",
      usesVekSignIn: false,
    },
  ],
  providerReady: false,
  providerSubtitle: "Sign in to use Zanvel Cloud.",
  voiceText: null,
  geminiKey: "",
  textKey: "",
  baseUrl: "",
  chatModel: "",
  fastModel: "",
  liveModel: "",
  defaultWorkerModel: "",
  defaultMemoryModel: "",
  defaultLiveModel: "",
  signedIn: false,
  waitlisted: false,
  email: null,
  usageText: "Sign in to use Zanvel Cloud.",
  signInUnavailable: null,
  usingCustomGateway: false,
  customGatewayUrl: "",
  customFirebaseApiKey: "",
  defaultGatewayUrl: "",
  cloudEnabled: false,
  cloudStatusText: "Off.",
  cloudFailure: null,
  relayAutomatic: false,
  testFlightUrl: null,
  invitesLoaded: false,
  invitesLeft: null,
  sentInvites: [],
};

export type ProviderField = "backend" | "geminiKey" | "textKey" | "baseUrl" | "chatModel" | "fastModel" | "liveModel";

export function activeOption(view: AccountView): ProviderOption | undefined {
  return view.backends.find((option) => option.id === view.backend) ?? view.backends[0];
}

export function canSendInvite(view: AccountView, sending: boolean, address: string): boolean {
  return view.invitesLoaded && view.invitesLeft !== 0 && !sending && address.includes("@");
}

export function gatewayChanged(view: AccountView, url: string, key: string): boolean {
  return url.trim() !== view.customGatewayUrl || key.trim() !== view.customFirebaseApiKey;
}
