// Account page fields, each under its visible name: text kept as typed and sent on leaving the
// field or on Enter, and write-only key fields saved by their button or on Enter.
import { useState, type KeyboardEvent, type ReactNode } from "react";

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="dash-field">
      <span className="dash-field-label">{label}</span>
      {children}
    </label>
  );
}

const onEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
  if (event.key === "Enter") action();
};

type DraftProps = {
  value: string;
  placeholder: string;
  className?: string;
  label: string;
  onCommit: (text: string) => Promise<unknown>;
};

// Shows the record's value until the user types; the typed text stays until its save is applied,
// and text typed after it was sent stays beyond that.
export function DraftField({ value, placeholder, className = "dash-input dash-mono", label, onCommit }: DraftProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null || draft === value) {
      setDraft(null);
      return;
    }
    const sent = draft;
    onCommit(sent).then(
      (applied) => {
        // Text typed while the save was on its way is newer than the reply: it stays.
        if (applied !== null) setDraft((current) => (current === sent ? null : current));
      },
      () => undefined,
    );
  };
  return (
    <Labelled label={label}>
      <input
        className={className}
        aria-label={label}
        placeholder={placeholder}
        value={draft ?? value}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={onEnter(commit)}
      />
    </Labelled>
  );
}

type KeyProps = { stored: string; placeholder: string; label: string; onSave: (key: string) => Promise<unknown> };

// A key never comes back to the page: the field starts empty, the stored key shows masked as its
// placeholder, and "Save" sends what was typed.
export function KeyField({ stored, placeholder, label, onSave }: KeyProps) {
  const [typed, setTyped] = useState("");
  const save = () => {
    const sent = typed;
    if (sent.trim() === "") return;
    onSave(sent).then(
      (applied) => {
        if (applied !== null) setTyped((current) => (current === sent ? "" : current));
      },
      () => undefined,
    );
  };
  return (
    <Labelled label={label}>
      <div className="dash-row">
        <input
          type="password"
          className="dash-input dash-mono dash-grow"
          aria-label={label}
          placeholder={stored !== "" ? stored : placeholder}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={onEnter(save)}
        />
        <button type="button" className="dash-btn" aria-label={`Save ${label}`} disabled={typed.trim() === ""} onClick={save}>
          Save
        </button>
      </div>
    </Labelled>
  );
}
