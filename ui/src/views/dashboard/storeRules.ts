// The extensions page's rules: the install text of a listing and the label of its button.
import { isRecord } from "../../common/appearance";

export type Listing = {
  id: string;
  name: string;
  summary: string;
  author: string;
  version: string;
  sha256: string;
  app?: boolean;
  plugin?: unknown;
  pluginDownloads?: Record<string, unknown>;
  tools?: string[];
  instructions?: string;
  tick?: boolean;
  uses?: string[];
};

export type InstalledPlugin = { listing: Listing; enabled: boolean };
export type Addon = { id: string; name: string; summary: string; added: boolean };

export type StoreView = {
  addons: Addon[];
  installed: InstalledPlugin[];
  store: Listing[];
  problems: Record<string, string>;
  storeProblem: string | null;
  appVersions: Record<string, string>;
  targetPlatform?: string;
};

export const COMPANION_APP_ID = "zanvel-agents";

const CAPABILITY_TEXT: Record<string, string> = {
  provider: "route Zanvel to a model on this computer",
  screen: "see your screen",
  input: "use your mouse and keyboard",
  model: "call Zanvel's model",
  voice: "speak through Zanvel",
  tasks: "read and run Zanvel's hand-offs",
  account: "use your Zanvel Cloud sign-in",
};

export function installText(listing: Listing): string {
  const paragraphs = [listing.summary, `By ${listing.author}, version ${listing.version}. It runs as code inside Zanvel.`];
  const tools = listing.tools ?? [];
  if (tools.length > 0) paragraphs.push(`Tools: ${tools.join(", ")}`);
  if (listing.instructions) paragraphs.push(`Tells Zanvel: ${listing.instructions}`);
  if (listing.tick === true) paragraphs.push("Runs in the background and can show notes.");
  const uses = listing.uses ?? [];
  if (uses.length > 0) paragraphs.push(`It can ${uses.map((word) => CAPABILITY_TEXT[word] ?? word).join(", ")}.`);
  return paragraphs.join("\n\n");
}

export type ListingButton = { label: "Install" | "Open" | "Update" | "Installed"; disabled: boolean };

function needsLibrary(listing: Listing, targetPlatform: string | undefined): boolean {
  if (listing.id === COMPANION_APP_ID) return false;
  if (isRecord(listing.pluginDownloads)) return targetPlatform !== undefined && targetPlatform in listing.pluginDownloads;
  return listing.plugin !== undefined && (targetPlatform === undefined || targetPlatform.startsWith("macos-"));
}

export function listingButton(listing: Listing, view: StoreView): ListingButton {
  const installed = view.installed.find((entry) => entry.listing.id === listing.id);
  const current = installed !== undefined && installed.listing.version === listing.version && installed.listing.sha256 === listing.sha256;
  if (listing.app === true) {
    const appVersion = view.appVersions[listing.id];
    if (appVersion === undefined) return { label: "Install", disabled: false };
    const upToDate = appVersion === listing.version && (!needsLibrary(listing, view.targetPlatform) || current);
    return { label: upToDate ? "Open" : "Update", disabled: false };
  }
  if (!installed) return { label: "Install", disabled: false };
  return current ? { label: "Installed", disabled: true } : { label: "Update", disabled: false };
}

// The added flag of the add-on "agents" in a store record, when the record has it.
export function agentsAddonFlag(view: unknown): boolean | undefined {
  if (!isRecord(view) || !Array.isArray(view.addons)) return undefined;
  const addon = view.addons.find((entry) => isRecord(entry) && entry.id === "agents");
  return isRecord(addon) && typeof addon.added === "boolean" ? addon.added : undefined;
}
