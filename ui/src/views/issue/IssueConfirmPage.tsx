// The confirmation card of an issue report: the repository, the title and the exact body that
// would be filed, with "Open issue" and "Cancel". Escape cancels; the core closes the window once
// the card is answered.
import { useEffect, useRef, useState } from "react";
import { invoke, isInShell } from "../../common/bridge";
import { cardNumberFromSearch, isDeclineKey, readIssueCard, type IssueCard } from "./issueCard";

type Loaded = { state: "loading" } | { state: "gone" } | { state: "shown"; card: IssueCard };

export function IssueConfirmPage() {
  const card = cardNumberFromSearch(window.location.search);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [answered, setAnswered] = useState(false);
  const cancelButton = useRef<HTMLButtonElement>(null);

  const answer = (open: boolean) => {
    if (answered || !isInShell()) return;
    setAnswered(true);
    void invoke("issue_confirm_answer", { card, open }).catch(() => undefined);
  };

  useEffect(() => {
    if (!isInShell()) return;
    invoke("issue_confirm_get", { card })
      .then((value) => {
        const shown = readIssueCard(value);
        setLoaded(shown ? { state: "shown", card: shown } : { state: "gone" });
      })
      .catch(() => setLoaded({ state: "gone" }));
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isDeclineKey(event.key)) return;
      event.preventDefault();
      answer(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  useEffect(() => {
    if (loaded.state === "shown") cancelButton.current?.focus();
  }, [loaded.state]);

  if (loaded.state !== "shown") {
    return (
      <main data-view="issue" className="issue-card issue-card--empty">
        {loaded.state === "gone" ? "This report no longer waits for an answer." : ""}
      </main>
    );
  }
  const { repository, title, body } = loaded.card;
  return (
    <main data-view="issue" className="issue-card" aria-label="Open a GitHub issue">
      <header className="issue-card-head">
        <div className="issue-card-label">Open a GitHub issue on</div>
        <div className="issue-card-repository">{repository}</div>
      </header>
      <h1 className="issue-card-title">{title}</h1>
      <pre className="issue-card-body" tabIndex={0} aria-label="Issue body">
        {body}
      </pre>
      <footer className="issue-card-actions">
        <button ref={cancelButton} type="button" className="issue-card-cancel" disabled={answered} onClick={() => answer(false)}>
          Cancel
        </button>
        <button type="button" className="issue-card-open" disabled={answered} onClick={() => answer(true)}>
          Open issue
        </button>
      </footer>
    </main>
  );
}
