// Account: the model back end and its keys, the cloud sign-in or a self-hosted gateway, cloud
// context, tokens for outside agents, the iPhone beta and invites.
import { useState } from "react";
import { failureText } from "../../../common/bridge";
import { Divider, Modal, PageScroll, SectionCard, StatusDot, ToggleSwitch } from "../blocks";
import { invitesCaption } from "../captions";
import { invokeDashboard, openDashboardUrl } from "../commands";
import { FIRST_COMMANDS } from "../firstCommands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";
import { DraftField, KeyField } from "./accountFields";
import {
  activeOption,
  canSendInvite,
  fallbackAccount,
  gatewayChanged,
  type AccountView,
  type ProviderField,
} from "./accountTypes";
import { ShareDialog } from "./ShareDialog";

type Send = (command: string, args?: Record<string, unknown>) => Promise<AccountView | null>;
type Update = (field: ProviderField, value: string) => Promise<AccountView | null>;
type TestResult = { ok: boolean; text: string } | null;

function AccountLine({ view, send, update }: { view: AccountView; send: Send; update: Update }) {
  if (!view.signedIn)
    return (
      <div className="dash-row">
        <div className="dash-col">
          <div className="dash-title">{view.usingCustomGateway ? "Custom Zanvel Gateway" : "Zanvel Cloud"}</div>
          {view.signInUnavailable !== null ? (
            <div className="dash-caption" data-sign-in-reason>
              {view.signInUnavailable}
            </div>
          ) : (
            <div className="dash-caption">{view.usageText}</div>
          )}
        </div>
        <div className="dash-spacer" />
        <button
          type="button"
          className="dash-btn dash-btn--primary"
          disabled={view.signInUnavailable !== null}
          onClick={() => ignoreFailure(invokeDashboard("dashboard_account_sign_in"))}
        >
          Sign in
        </button>
      </div>
    );
  return (
    <div className="dash-row">
      <div className="dash-col">
        <div className="dash-title">{view.email ?? "Signed in"}</div>
        <div className="dash-caption">{view.usageText}</div>
      </div>
      <div className="dash-spacer" />
      {view.waitlisted && (
        <>
          <button type="button" className="dash-btn dash-btn--primary" onClick={() => ignoreFailure(update("backend", "gemini"))}>
            Use own key
          </button>
          <button type="button" className="dash-btn" onClick={() => ignoreFailure(send("dashboard_account_check_access"))}>
            Check again
          </button>
        </>
      )}
      <button type="button" className="dash-btn" onClick={() => ignoreFailure(send("dashboard_account_sign_out"))}>
        Sign Out
      </button>
    </div>
  );
}

// The fields show the record's gateway until the user types; what was typed stays until it is saved.
function GatewayBlock({ view, send }: { view: AccountView; send: Send }) {
  const [userOpen, setUserOpen] = useState<boolean | null>(null);
  const [urlDraft, setUrlDraft] = useState<string | null>(null);
  const [keyDraft, setKeyDraft] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const url = urlDraft ?? view.customGatewayUrl;
  const key = keyDraft ?? view.customFirebaseApiKey;
  // A draft typed while the save was on its way is newer than the reply: it stays.
  const saved = (sentUrl: string, sentKey: string) => {
    setUrlDraft((draft) => (draft === sentUrl ? null : draft));
    setKeyDraft((draft) => (draft === sentKey ? null : draft));
  };
  const save = () => {
    const trimmed = url.trim();
    send("dashboard_account_save_gateway", { gatewayUrl: url, firebaseApiKey: key }).then(
      () => {
        saved(url, key);
        setMessage(trimmed !== "" ? "Gateway saved." : "Using Zanvel Cloud.");
      },
      (error: unknown) => setMessage(failureText(error)),
    );
  };
  const reset = () => {
    setUrlDraft("");
    setKeyDraft("");
    send("dashboard_account_save_gateway", { gatewayUrl: "", firebaseApiKey: "" }).then(() => saved("", ""), () => undefined);
  };
  return (
    <details open={userOpen ?? view.usingCustomGateway} onToggle={(event) => setUserOpen(event.currentTarget.open)}>
      <summary className="dash-title dash-pointer">Self-hosted Gateway</summary>
      <div className="dash-col dash-col--gap-sm dash-disclosure">
        <div className="dash-caption">Point Zanvel at your own gateway deployment, or leave blank for Zanvel Cloud.</div>
        <input className="dash-input dash-mono" aria-label="Gateway address" placeholder={view.defaultGatewayUrl} value={url} onChange={(event) => setUrlDraft(event.target.value)} />
        <input
          className="dash-input dash-mono"
          aria-label="Firebase API key"
          placeholder="Firebase API key (optional)"
          value={key}
          onChange={(event) => setKeyDraft(event.target.value)}
        />
        <div className="dash-row">
          <button type="button" className="dash-btn dash-btn--primary" disabled={!gatewayChanged(view, url, key)} onClick={save}>
            Save Gateway
          </button>
          {(view.usingCustomGateway || view.customFirebaseApiKey !== "") && (
            <button type="button" className="dash-btn" onClick={reset}>
              Reset to Zanvel Cloud
            </button>
          )}
          {message !== null && <span className="dash-caption">{message}</span>}
        </div>
      </div>
    </details>
  );
}

function KeyForm({ view, update }: { view: AccountView; update: Update }) {
  const option = activeOption(view);
  const geminiKey = (placeholder: string) => (
    <KeyField stored={view.geminiKey} placeholder={placeholder} label="Gemini API key" onSave={(key) => update("geminiKey", key)} />
  );
  const model = (field: ProviderField, label: string, value: string, placeholder: string) => (
    <DraftField key={field} label={label} value={value} placeholder={placeholder} onCommit={(text) => update(field, text)} />
  );
  if (view.backend === "gemini")
    return (
      <div className="dash-col dash-col--gap-sm">
        {option && <div className="dash-caption">{option.keyHint}</div>}
        {geminiKey(option?.keyPlaceholder ?? "AIza...")}
        <details>
          <summary className="dash-title dash-pointer">Model Overrides</summary>
          <div className="dash-col dash-col--gap-sm dash-disclosure">
            {model("chatModel", "Chat model", view.chatModel, view.defaultWorkerModel)}
            {model("fastModel", "Fast model", view.fastModel, view.defaultMemoryModel)}
            {model("liveModel", "Live model", view.liveModel, view.defaultLiveModel)}
          </div>
        </details>
      </div>
    );
  return (
    <div className="dash-col dash-col--gap-sm">
      {option && <div className="dash-caption">{option.keyHint}</div>}
      {view.backend === "custom" && model("baseUrl", "Base address", view.baseUrl, "https://api.example.com/v1")}
      {!option?.usesVekSignIn && (
        <KeyField stored={view.textKey} placeholder={option?.keyPlaceholder || "API key"} label="API key" onSave={(key) => update("textKey", key)} />
      )}
      <div className="dash-grid-2">
        {model("chatModel", "Chat model", view.chatModel, option?.defaultChatModel || "model-id")}
        {model("fastModel", "Fast model", view.fastModel, option?.defaultFastModel || "Optional")}
      </div>
      <Divider />
      {geminiKey("Gemini API Key (optional — voice & screen control)")}
    </div>
  );
}

function ProviderCard({ view, send, update, test, testing, result }: { view: AccountView; send: Send; update: Update; test: () => void; testing: boolean; result: TestResult }) {
  return (
    <SectionCard title="Model Provider">
      <div className="dash-row">
        <select className="dash-select" aria-label="Provider" value={view.backend} onChange={(event) => ignoreFailure(update("backend", event.target.value))}>
          {view.backends.map((option) => (
            <option key={option.id} value={option.id}>
              {option.title}
            </option>
          ))}
        </select>
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" disabled={testing || !view.providerReady} onClick={test}>
          {testing ? "Testing…" : "Test"}
        </button>
      </div>
      <div className="dash-row">
        <StatusDot tone={view.providerReady ? "ok" : "warn"} />
        <span className="dash-caption">{view.providerSubtitle}</span>
      </div>
      {view.voiceText !== null && (
        <div className="dash-row" data-voice-status>
          <StatusDot tone="warn" />
          <span className="dash-caption">{view.voiceText}</span>
        </div>
      )}
      {result && <div className={result.ok ? "dash-caption dash-ok" : "dash-caption dash-error"}>{result.text}</div>}
      <Divider />
      {view.backend === "cloud" ? (
        <>
          <AccountLine view={view} send={send} update={update} />
          <Divider />
          <GatewayBlock view={view} send={send} />
        </>
      ) : (
        <KeyForm view={view} update={update} />
      )}
    </SectionCard>
  );
}

function IphoneCard({ view, onEnable }: { view: AccountView; onEnable: () => void }) {
  const [copied, setCopied] = useState(false);
  const shared = view.signedIn && !view.waitlisted;
  const copy = () => {
    const url = view.testFlightUrl;
    if (!url || !navigator.clipboard) return;
    navigator.clipboard.writeText(url).then(() => setCopied(true), () => undefined);
  };
  return (
    <SectionCard title="iPhone App (TestFlight)">
      <div className="dash-row">
        <div className="dash-col">
          <div className="dash-title">Zanvel for iPhone</div>
          <div className="dash-caption">Chat, share the same memory, and run tasks on this computer from your phone.</div>
        </div>
        <div className="dash-spacer" />
        {view.testFlightUrl && (
          <>
            <button type="button" className="dash-btn" onClick={copy}>
              {copied ? "Copied" : "Copy Link"}
            </button>
            <button type="button" className={shared ? "dash-btn dash-btn--primary" : "dash-btn"} onClick={() => openDashboardUrl(view.testFlightUrl ?? "")}>
              Join TestFlight
            </button>
          </>
        )}
      </div>
      {!shared ? (
        <>
          <Divider />
          <div className="dash-caption">Sign in to Zanvel Cloud above and turn on Cloud Context so your iPhone can access your memory and tasks.</div>
        </>
      ) : (
        !view.cloudEnabled && (
          <>
            <Divider />
            <div className="dash-row">
              <StatusDot tone="warn" />
              <span className="dash-caption">Cloud Context is off. Turn it on to share memory and control this computer from your iPhone.</span>
              <div className="dash-spacer" />
              <button type="button" className="dash-btn" onClick={onEnable}>
                Enable…
              </button>
            </div>
          </>
        )
      )}
    </SectionCard>
  );
}

function TokenRow({ creating, create }: { creating: boolean; create: (name: string, write: boolean) => Promise<void> }) {
  const [name, setName] = useState("");
  const [write, setWrite] = useState(false);
  const submit = () => {
    create(name.trim(), write).then(
      () => setName(""),
      () => undefined,
    );
  };
  return (
    <div className="dash-row">
      <input className="dash-input dash-grow" placeholder="Agent name" aria-label="Agent name" value={name} onChange={(event) => setName(event.target.value)} />
      <label className="dash-caption dash-check">
        <input type="checkbox" checked={write} onChange={(event) => setWrite(event.target.checked)} />
        Can write
      </label>
      <button type="button" className="dash-btn dash-btn--primary" disabled={creating || name.trim() === ""} onClick={submit}>
        {creating ? "Creating…" : "Create Token"}
      </button>
    </div>
  );
}

function CloudContextCard({ view, send, onShare }: { view: AccountView; send: Send; onShare: () => void }) {
  const [turningOff, setTurningOff] = useState(false);
  const [creating, setCreating] = useState(false);
  const [token, setToken] = useState<string | null>(null);
  const [tokenError, setTokenError] = useState<string | null>(null);
  const create = async (name: string, write: boolean) => {
    setCreating(true);
    setTokenError(null);
    try {
      const reply = await invokeDashboard<string>("dashboard_account_create_token", { name, write });
      if (typeof reply === "string") setToken(reply);
    } catch (error) {
      setTokenError(failureText(error));
      throw error;
    } finally {
      setCreating(false);
    }
  };
  const onSwitch = (on: boolean) => (on ? onShare() : setTurningOff(true));
  return (
    <SectionCard title="Cloud Context">
      <div className="dash-row">
        <div className="dash-col">
          <div className="dash-title">Share context with Zanvel Cloud</div>
          <div className={view.cloudFailure !== null ? "dash-caption dash-error" : "dash-caption"}>{view.cloudStatusText}</div>
        </div>
        <div className="dash-spacer" />
        <ToggleSwitch checked={view.cloudEnabled} label="Share context with Zanvel Cloud" onChange={onSwitch} />
      </div>
      {view.cloudEnabled && (
        <>
          <Divider />
          <div className="dash-row">
            <div className="dash-col">
              <div className="dash-title">Run tasks from your iPhone automatically</div>
              <div className="dash-caption">On: starts phone tasks as a Casual thread right away. Off: asks on the island first.</div>
            </div>
            <div className="dash-spacer" />
            <ToggleSwitch
              checked={view.relayAutomatic}
              label="Run tasks from your iPhone automatically"
              onChange={(value) => ignoreFailure(send("dashboard_account_cloud_context", { relayAutomatic: value }))}
            />
          </div>
          <Divider />
          <TokenRow creating={creating} create={create} />
        </>
      )}
      {tokenError !== null && <div className="dash-caption dash-error">{tokenError}</div>}
      {token !== null && (
        <div className="dash-col">
          <div className="dash-caption">Shown once:</div>
          <div className="dash-caption dash-mono">{token}</div>
        </div>
      )}
      {turningOff && (
        <Modal>
          <div className="dash-title dash-modal-title">Turn off Cloud Context?</div>
          <div className="dash-caption">This deletes your encrypted cloud vault, stops iPhone sync, and revokes all agent tokens.</div>
          <div className="dash-row">
            <div className="dash-spacer" />
            <button type="button" className="dash-btn" onClick={() => setTurningOff(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="dash-btn dash-btn--danger"
              onClick={() => {
                setTurningOff(false);
                ignoreFailure(send("dashboard_account_cloud_context", { enabled: false }));
              }}
            >
              Turn Off &amp; Erase
            </button>
          </div>
        </Modal>
      )}
    </SectionCard>
  );
}

function InvitesCard({ view, send }: { view: AccountView; send: Send }) {
  const [address, setAddress] = useState("");
  const [sending, setSending] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const submit = () => {
    const email = address.trim();
    setSending(true);
    send("dashboard_account_send_invite", { email })
      .then(
        () => {
          setOutcome({ ok: true, text: `Invite sent to ${email}` });
          setAddress("");
        },
        (error: unknown) => setOutcome({ ok: false, text: failureText(error) }),
      )
      .finally(() => setSending(false));
  };
  return (
    <SectionCard title="Invites">
      <div className="dash-caption">{invitesCaption(view.invitesLoaded, view.invitesLeft)}</div>
      <div className="dash-row">
        <input type="email" className="dash-input dash-grow" placeholder="Email address" aria-label="Email address" value={address} onChange={(event) => setAddress(event.target.value)} />
        <button type="button" className="dash-btn dash-btn--primary" disabled={!canSendInvite(view, sending, address)} onClick={submit}>
          {sending ? "Sending…" : "Send Invite"}
        </button>
      </div>
      {outcome && <div className={outcome.ok ? "dash-caption dash-ok" : "dash-caption dash-error"}>{outcome.text}</div>}
      {view.sentInvites.length > 0 && (
        <>
          <Divider />
          {view.sentInvites.map((invite) => (
            <div key={invite.email} className="dash-row">
              <span>{invite.email}</span>
              <div className="dash-spacer" />
              <StatusDot tone={invite.joined ? "ok" : "muted"} />
              <span className="dash-caption">{invite.joined ? "Joined" : "Invited"}</span>
            </div>
          ))}
        </>
      )}
    </SectionCard>
  );
}

export function AccountPage() {
  const { record: view, send } = usePageRecord(fallbackAccount);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<TestResult>(null);
  const [sharing, setSharing] = useState(false);
  useFetchOnMount(() => send(...FIRST_COMMANDS.account));

  const update: Update = (field, value) => {
    setResult(null);
    return send("dashboard_account_update_provider", { payload: { [field]: value } });
  };
  const test = () => {
    setResult(null);
    setTesting(true);
    invokeDashboard("dashboard_account_test_provider")
      .then(
        (reply) => {
          if (typeof reply === "string" && reply !== "") setResult({ ok: true, text: reply });
        },
        (error: unknown) => setResult({ ok: false, text: failureText(error) }),
      )
      .finally(() => setTesting(false));
  };
  const share = () => {
    setSharing(false);
    ignoreFailure(send("dashboard_account_cloud_context", { enabled: true }));
  };
  const signedInFully = view.signedIn && !view.waitlisted;
  return (
    <PageScroll>
      <ProviderCard view={view} send={send} update={update} test={test} testing={testing} result={result} />
      <IphoneCard view={view} onEnable={() => setSharing(true)} />
      {signedInFully && <CloudContextCard view={view} send={send} onShare={() => setSharing(true)} />}
      {signedInFully && <InvitesCard view={view} send={send} />}
      {sharing && <ShareDialog onCancel={() => setSharing(false)} onShare={share} />}
    </PageScroll>
  );
}
