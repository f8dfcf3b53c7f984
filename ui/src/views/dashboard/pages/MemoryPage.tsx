// Memory: core.md, the notes and people with search, edit and delete, the shrink pass and history.
import { useRef, useState } from "react";
import { Divider, Modal, PageScroll, SectionCard, Separated } from "../blocks";
import { CORE_LIMIT, coreCountCaption } from "../captions";
import { invokeDashboard } from "../commands";
import { ignoreFailure, useFetchOnMount, usePageRecord } from "../usePageRecord";

export type MemoryItem = { id: string; kind: string; title: string; text: string; links: string[]; related: string[] };
export type MemoryView = { core: string; items: MemoryItem[]; commits: { id: string; message: string; date: string }[] };

export const fallbackMemory: MemoryView = { core: "", items: [], commits: [] };

function NoteEntry({ item, editing, onEdit, onCancel, onSave, onDelete }: {
  item: MemoryItem;
  editing: boolean;
  onEdit: () => void;
  onCancel: () => void;
  onSave: (text: string) => void;
  onDelete: () => void;
}) {
  const [draft, setDraft] = useState(item.text);
  return (
    <div className="dash-row dash-row--top" data-note={item.id}>
      <span className="dash-pill">{item.kind}</span>
      {editing ? (
        <div className="dash-col dash-col--gap-sm dash-grow">
          <textarea className="dash-textarea dash-textarea--short" aria-label="Note text" value={draft} onChange={(event) => setDraft(event.target.value)} />
          <div className="dash-row">
            <div className="dash-spacer" />
            <button type="button" className="dash-btn" onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="dash-btn dash-btn--primary" disabled={draft.trim() === "" || draft.trim() === item.text} onClick={() => onSave(draft)}>
              Save
            </button>
          </div>
        </div>
      ) : (
        <>
          <div className="dash-col dash-grow">
            <div className="dash-title">{item.title}</div>
            <div>{item.text}</div>
            {item.related.length > 0 && <div className="dash-caption">Related: {item.related.join(", ")}</div>}
            <div className="dash-caption dash-mono">{item.id}</div>
          </div>
          <button type="button" className="dash-btn" onClick={onEdit}>
            Edit
          </button>
          <button type="button" className="dash-btn dash-btn--danger" onClick={onDelete}>
            Delete
          </button>
        </>
      )}
    </div>
  );
}

function CoreCard({ draft, saved, savedFlag, onType, onSave, onOpen }: {
  draft: string;
  saved: string;
  savedFlag: boolean;
  onType: (text: string) => void;
  onSave: () => void;
  onOpen: () => void;
}) {
  const count = coreCountCaption(draft);
  return (
    <SectionCard title="Core Memory (core.md)">
      <textarea className="dash-textarea dash-mono" aria-label="Core memory" value={draft} onChange={(event) => onType(event.target.value)} />
      <div className="dash-row">
        <span className={count.over ? "dash-caption dash-warn" : "dash-caption"}>{count.text}</span>
        {savedFlag && <span className="dash-caption dash-ok">Saved</span>}
        <div className="dash-spacer" />
        <button type="button" className="dash-btn" onClick={onOpen}>
          Open Memory Folder
        </button>
        <button type="button" className="dash-btn dash-btn--primary" disabled={draft === saved} onClick={onSave}>
          Save
        </button>
      </div>
    </SectionCard>
  );
}

export function MemoryPage() {
  const { record: view, send } = usePageRecord(fallbackMemory);
  const [draft, setDraft] = useState("");
  const [saved, setSaved] = useState("");
  const [savedFlag, setSavedFlag] = useState(false);
  const [search, setSearch] = useState("");
  const [shrinking, setShrinking] = useState(false);
  const [shrinkResult, setShrinkResult] = useState("");
  const [editingId, setEditingId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<MemoryItem | null>(null);
  const [confirmLong, setConfirmLong] = useState(false);
  const live = useRef({ draft, saved, search });
  live.current = { draft, saved, search };

  // A reply fills the text area only while the search is empty and the draft is unchanged.
  const fetchFor = (query: string) =>
    send("dashboard_memory_get", { query }).then((reply) => {
      const now = live.current;
      if (reply && now.search === "" && now.draft === now.saved) {
        setDraft(reply.core);
        setSaved(reply.core);
      }
    });
  useFetchOnMount(() => fetchFor(""));

  const changeSearch = (text: string) => {
    setSearch(text);
    live.current.search = text;
    ignoreFailure(fetchFor(text));
  };
  const saveCore = () => {
    setConfirmLong(false);
    send("dashboard_memory_save_core", { core: draft, query: search })
      .then((reply) => {
        if (!reply) return;
        setDraft(reply.core);
        setSaved(reply.core);
        setSavedFlag(true);
      })
      .catch(() => undefined);
  };
  const askSaveCore = () => (draft.length > CORE_LIMIT ? setConfirmLong(true) : saveCore());
  const shrink = () => {
    setShrinking(true);
    setShrinkResult("");
    invokeDashboard("dashboard_memory_dream")
      .then((reply) => {
        setShrinkResult(reply === true ? "Consolidated" : "Already clean");
        return fetchFor(live.current.search);
      })
      .catch(() => undefined)
      .finally(() => setShrinking(false));
  };
  const update = (id: string, text: string) => {
    send("dashboard_memory_update", { id, text, query: search })
      .then(() => setEditingId(null))
      .catch(() => undefined);
  };
  const remove = (item: MemoryItem) => {
    setDeleting(null);
    send("dashboard_memory_delete", { id: item.id, query: search })
      .then(() => setEditingId((current) => (current === item.id ? null : current)))
      .catch(() => undefined);
  };

  const notesHeader = (
    <div className="dash-row dash-grow">
      <span>Markdown Notes &amp; People</span>
      <div className="dash-spacer" />
      {shrinkResult !== "" && <span className="dash-caption">{shrinkResult}</span>}
      <button type="button" className="dash-btn" disabled={shrinking} onClick={shrink}>
        {shrinking ? "Shrinking…" : "Shrink Memory"}
      </button>
      <span className="dash-caption">{view.items.length}</span>
    </div>
  );
  return (
    <PageScroll>
      <CoreCard
        draft={draft}
        saved={saved}
        savedFlag={savedFlag}
        onType={(text) => {
          setDraft(text);
          setSavedFlag(false);
        }}
        onSave={askSaveCore}
        onOpen={() => ignoreFailure(invokeDashboard("dashboard_memory_open_folder"))}
      />
      <SectionCard title="Markdown Notes & People" header={notesHeader}>
        <div className="dash-row">
          <input className="dash-input dash-grow" aria-label="Search notes" placeholder="Search notes and people…" value={search} onChange={(event) => changeSearch(event.target.value)} />
          {search !== "" && (
            <button type="button" className="dash-btn" onClick={() => changeSearch("")}>
              Clear
            </button>
          )}
        </div>
        {view.items.length === 0 ? (
          <>
            <Divider />
            <div className="dash-caption">{search !== "" ? `No notes match “${search}”.` : "No saved notes yet."}</div>
          </>
        ) : (
          view.items.map((item) => (
            <div key={item.id} className="dash-col dash-col--gap-sm">
              <Divider />
              <NoteEntry
                key={editingId === item.id ? "editing" : "reading"}
                item={item}
                editing={editingId === item.id}
                onEdit={() => setEditingId(item.id)}
                onCancel={() => setEditingId(null)}
                onSave={(text) => update(item.id, text)}
                onDelete={() => setDeleting(item)}
              />
            </div>
          ))
        )}
      </SectionCard>
      {view.commits.length > 0 && (
        <SectionCard title="Git History">
          <Separated>
            {view.commits.map((commit) => (
              <div key={commit.id} className="dash-row">
                <span className="dash-caption dash-mono dash-accent-text">{commit.id}</span>
                <span className="dash-caption">{commit.message}</span>
                <div className="dash-spacer" />
                <span className="dash-caption dash-mono">{commit.date}</span>
              </div>
            ))}
          </Separated>
        </SectionCard>
      )}
      {deleting && (
        <Modal>
          <div className="dash-title dash-modal-title">Delete this memory?</div>
          <div className="dash-caption">{deleting.text}</div>
          <div className="dash-row">
            <div className="dash-spacer" />
            <button type="button" className="dash-btn" onClick={() => setDeleting(null)}>
              Cancel
            </button>
            <button type="button" className="dash-btn dash-btn--danger" onClick={() => remove(deleting)}>
              Delete
            </button>
          </div>
        </Modal>
      )}
      {confirmLong && (
        <Modal>
          <div className="dash-title dash-modal-title">Save a long core.md?</div>
          <div className="dash-caption">
            {`Core memory is over ${CORE_LIMIT} characters (${draft.length}). Everything is saved, but a long core.md costs room in every conversation.`}
          </div>
          <div className="dash-row">
            <div className="dash-spacer" />
            <button type="button" className="dash-btn" onClick={() => setConfirmLong(false)}>
              Cancel
            </button>
            <button type="button" className="dash-btn dash-btn--primary" onClick={saveCore}>
              Save Anyway
            </button>
          </div>
        </Modal>
      )}
    </PageScroll>
  );
}
