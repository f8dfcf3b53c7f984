// The building blocks every dashboard page is made of.
import { useState, type ReactNode } from "react";

export type Tone = "ok" | "warn" | "error" | "muted" | "accent";

// The tone's colour and halo come from the stylesheet: no inline style to parse per dot.
export function StatusDot({ tone, size = 8 }: { tone: Tone; size?: number }) {
  return <span className="dash-dot" data-tone={tone} style={size === 8 ? undefined : { width: size, height: size }} />;
}

export function PageScroll({ children }: { children: ReactNode }) {
  return <div className="dash-scroll">{children}</div>;
}

export function Divider() {
  return <div className="dash-divider" />;
}

// A window's first use of its storage waits on the web engine's storage process: the dashboard
// opens it after its first frame, so that no page's sections wait on it when they mount.
export function openCollapsedStates(): void {
  try {
    void window.localStorage.length;
  } catch {
    // without storage every section starts open
  }
}

function readCollapsed(key: string | undefined): boolean {
  if (!key) return false;
  try {
    return window.localStorage.getItem(key) === "1";
  } catch {
    return false;
  }
}

function writeCollapsed(key: string, collapsed: boolean): void {
  try {
    window.localStorage.setItem(key, collapsed ? "1" : "0");
  } catch {
    // without storage the state lives only as long as the page
  }
}

type SectionProps = { title?: string; header?: ReactNode; collapseKey?: string; children?: ReactNode };

export function SectionCard({ title, header, collapseKey, children }: SectionProps) {
  const [collapsed, setCollapsed] = useState(() => readCollapsed(collapseKey));
  const toggle = () => {
    if (!collapseKey) return;
    writeCollapsed(collapseKey, !collapsed);
    setCollapsed(!collapsed);
  };
  const hasHeader = title !== undefined || header !== undefined;
  return (
    <section className="dash-section" data-section={title ?? ""}>
      {hasHeader && (
        <div className="dash-section-header">
          {collapseKey && (
            <button
              type="button"
              className="dash-collapse-btn"
              aria-label={collapsed ? "Expand section" : "Collapse section"}
              onClick={toggle}
            >
              {collapsed ? "▸" : "▾"}
            </button>
          )}
          {header ?? <span>{title}</span>}
        </div>
      )}
      {!collapsed && <div className="dash-card">{children}</div>}
    </section>
  );
}

type SwitchProps = { checked: boolean; disabled?: boolean; label: string; onChange: (value: boolean) => void };

export function ToggleSwitch({ checked, disabled = false, label, onChange }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={checked ? "dash-switch dash-switch--on" : "dash-switch"}
      onClick={() => onChange(!checked)}
    >
      <span className="dash-switch-thumb" />
    </button>
  );
}

export function Keycap({ label }: { label: string }) {
  return <span className="dash-keycap">{label}</span>;
}

export function Modal({ children }: { children: ReactNode }) {
  return (
    <div className="dash-modal-backdrop" role="dialog" aria-modal="true">
      <div className="dash-modal">{children}</div>
    </div>
  );
}

// A row of title and caption with something on its right: the shape of most settings rows.
export function SettingRow({ title, caption, children }: { title: ReactNode; caption?: ReactNode; children?: ReactNode }) {
  return (
    <div className="dash-row">
      <div className="dash-col">
        <div className="dash-title">{title}</div>
        {caption !== undefined && <div className="dash-caption">{caption}</div>}
      </div>
      <div className="dash-spacer" />
      {children}
    </div>
  );
}

// Children with a Divider between each two.
export function Separated({ children }: { children: ReactNode[] }) {
  return (
    <>
      {children.map((child, index) => (
        <div key={index} className="dash-col dash-col--gap-sm">
          {index > 0 && <Divider />}
          {child}
        </div>
      ))}
    </>
  );
}

export function ErrorBanner({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <SectionCard>
      <div className="dash-row">
        <StatusDot tone="error" />
        <span className="dash-error">{text}</span>
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </SectionCard>
  );
}
