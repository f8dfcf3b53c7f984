// A fenced code block as a card: the language, a copy button that says "Copied" for 1800 ms, and
// the code unhighlighted in a sideways-scrolling body.
import { Icon } from "../Icon";
import { useCopiedFlag } from "../useCopiedFlag";

export const CODE_COPIED_MS = 1800;

export type CodeCardProps = { language: string; text: string; compact?: boolean };

export function writeClipboardText(text: string): boolean {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") return false;
  clipboard.writeText(text).catch(() => undefined);
  return true;
}

export function CodeCard({ language, text, compact = false }: CodeCardProps) {
  const [copied, showCopied] = useCopiedFlag(CODE_COPIED_MS);
  const copy = () => {
    writeClipboardText(text);
    showCopied();
  };
  const label = copied ? "Copied" : "Copy";
  return (
    <div className={compact ? "md-code-card md-code-card--compact" : "md-code-card"}>
      <div className="md-code-header">
        <span className="md-code-lang">{language === "" ? "code" : language}</span>
        <button type="button" className="md-code-copy" aria-label={copied ? "Copied" : "Copy code"} title={label} onClick={copy}>
          <Icon kind={copied ? "checkmark" : "copy"} size={11} lineWidth={1.6} />
          <span>{label}</span>
        </button>
      </div>
      <pre className="md-code-pre">
        <code>{text}</code>
      </pre>
    </div>
  );
}
