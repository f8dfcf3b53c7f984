// Account page fields: text kept as typed and sent on leaving the field, and write-only key fields.
import { useState } from "react";

type DraftProps = {
  value: string;
  placeholder: string;
  className?: string;
  label: string;
  onCommit: (text: string) => Promise<unknown>;
};

// Shows the record's value until the user types; the typed text stays until its save is applied.
export function DraftField({ value, placeholder, className = "dash-input dash-mono", label, onCommit }: DraftProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null || draft === value) {
      setDraft(null);
      return;
    }
    onCommit(draft).then(
      (applied) => {
        if (applied !== null) setDraft(null);
      },
      () => undefined,
    );
  };
  return (
    <input
      className={className}
      aria-label={label}
      placeholder={placeholder}
      value={draft ?? value}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
    />
  );
}

type KeyProps = { stored: string; placeholder: string; label: string; onSave: (key: string) => Promise<unknown> };

// A key never comes back to the page: the field starts empty, the stored key shows masked as its
// placeholder, and "Save" sends what was typed.
export function KeyField({ stored, placeholder, label, onSave }: KeyProps) {
  const [typed, setTyped] = useState("");
  const save = () => {
    onSave(typed).then(
      (applied) => {
        if (applied !== null) setTyped("");
      },
      () => undefined,
    );
  };
  return (
    <div className="dash-row">
      <input
        type="password"
        className="dash-input dash-mono dash-grow"
        aria-label={label}
        placeholder={stored !== "" ? stored : placeholder}
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
      />
      <button type="button" className="dash-btn" aria-label={`Save ${label}`} disabled={typed.trim() === ""} onClick={save}>
        Save
      </button>
    </div>
  );
}
