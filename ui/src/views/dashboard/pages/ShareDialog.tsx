// The confirmation asked before cloud context is shared (account and home pages).
import { Modal } from "../blocks";

const FEATURES = [
  ["iPhone app & shared memory", "Use the same notes, daily summaries, and synced chats on your phone."],
  ["Control your computer from your phone", "Send tasks and screen actions from your iPhone for Zanvel to run here."],
  ["External agents", "Connect Claude Code or other MCP clients using scoped, revocable tokens."],
];

export function ShareDialog({ onCancel, onShare }: { onCancel: () => void; onShare: () => void }) {
  return (
    <Modal>
      <div className="dash-col">
        <div className="dash-modal-heading">Share context with Zanvel Cloud?</div>
        <div className="dash-caption">Choose whether this computer syncs an encrypted copy of your Zanvel context.</div>
      </div>
      <div className="dash-card dash-card--compact">
        {FEATURES.map(([title, caption]) => (
          <div key={title} className="dash-col">
            <div className="dash-title">{title}</div>
            <div className="dash-caption">{caption}</div>
          </div>
        ))}
      </div>
      <div className="dash-col">
        <div className="dash-caption dash-caption--strong">End-to-end encrypted to Confidential Space</div>
        <div className="dash-caption">
          Syncs Core Memory, Markdown notes and people, daily summaries, and a rolling 7-day window of snapshots. Sealed
          locally with a vault key released only after hardware attestation. Turn it off anytime to erase all cloud data and
          revoke agent tokens.
        </div>
      </div>
      <div className="dash-row">
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dash-btn dash-btn--primary" onClick={onShare}>
          Share Encrypted Context
        </button>
      </div>
    </Modal>
  );
}
