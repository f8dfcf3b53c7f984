// Web grounding of a reply: the metadata of one model call turned into queries, sources and
// citations, and the merge that keeps one source per page address.
import { isObject, type ChatCitation, type ChatSource } from "./chatRecords";

export type Grounding = { queries: string[]; sources: ChatSource[]; citations: ChatCitation[] };

// Later chunks win key by key.
export function mergeGroundingMetadata(into: Record<string, unknown>, metadata: unknown): boolean {
  if (!isObject(metadata)) return false;
  Object.assign(into, metadata);
  return Array.isArray(metadata.webSearchQueries) && metadata.webSearchQueries.length > 0;
}

function hostOrSelf(uri: string): string {
  try {
    return new URL(uri).hostname;
  } catch {
    return uri;
  }
}

// Reads merged metadata; source positions count on from `existingSources`.
export function readGrounding(metadata: Record<string, unknown>, existingSources: number): Grounding {
  const queries = Array.isArray(metadata.webSearchQueries)
    ? metadata.webSearchQueries.filter((q): q is string => typeof q === "string")
    : [];
  const sources: ChatSource[] = [];
  const positionOf = new Map<number, number>();
  const chunks = Array.isArray(metadata.groundingChunks) ? metadata.groundingChunks : [];
  chunks.forEach((chunk, index) => {
    const web = isObject(chunk) && isObject(chunk.web) ? chunk.web : null;
    if (!web || typeof web.uri !== "string") return;
    const title = typeof web.title === "string" && web.title !== "" ? web.title : hostOrSelf(web.uri);
    positionOf.set(index, existingSources + sources.length);
    sources.push({ url: web.uri, title, site: title });
  });
  const citations: ChatCitation[] = [];
  const supports = Array.isArray(metadata.groundingSupports) ? metadata.groundingSupports : [];
  for (const support of supports) {
    if (!isObject(support) || !isObject(support.segment)) continue;
    const text = support.segment.text;
    if (typeof text !== "string" || text === "") continue;
    const indices = Array.isArray(support.groundingChunkIndices) ? support.groundingChunkIndices : [];
    const mapped = indices.flatMap((i) => (typeof i === "number" && positionOf.has(i) ? [positionOf.get(i) as number] : []));
    if (mapped.length > 0) citations.push({ text, sources: mapped });
  }
  return { queries, sources, citations };
}

const TRACKING = (name: string) => name.startsWith("utm_") || name === "fbclid" || name === "gclid";

export function normalSourceUrl(url: string): string {
  const trimmed = url.trim();
  let parsed: URL;
  try {
    parsed = new URL(trimmed);
  } catch {
    return trimmed.toLowerCase();
  }
  parsed.hostname = parsed.hostname.toLowerCase().replace(/^www\./, "");
  parsed.hash = "";
  if (parsed.pathname.length > 1 && parsed.pathname.endsWith("/")) parsed.pathname = parsed.pathname.slice(0, -1);
  for (const name of [...parsed.searchParams.keys()]) {
    if (TRACKING(name.toLowerCase())) parsed.searchParams.delete(name);
  }
  return parsed.toString();
}

function mergeInto(kept: ChatSource, later: ChatSource): void {
  const keptTitleWeak = kept.title === "" || kept.title === kept.site;
  if (keptTitleWeak && later.title !== "" && later.title !== later.site) kept.title = later.title;
  if (!kept.site && later.site) kept.site = later.site;
  if (!kept.image && later.image) kept.image = later.image;
  if (!kept.snippet && later.snippet) kept.snippet = later.snippet;
}

export function mergeSourcesAndCitations(sources: ChatSource[], citations: ChatCitation[]) {
  const kept: ChatSource[] = [];
  const keptIndexOf = new Map<string, number>();
  const mapped = sources.map((source) => {
    const form = normalSourceUrl(source.url);
    const existing = keptIndexOf.get(form);
    if (existing !== undefined) {
      mergeInto(kept[existing], source);
      return existing;
    }
    keptIndexOf.set(form, kept.length);
    kept.push({ ...source });
    return kept.length - 1;
  });

  const merged: ChatCitation[] = [];
  const byText = new Map<string, ChatCitation>();
  for (const citation of citations) {
    const text = citation.text.trim();
    if (text === "") continue;
    const indices: number[] = [];
    for (const index of citation.sources) {
      const target = mapped[index];
      if (target !== undefined && !indices.includes(target)) indices.push(target);
    }
    if (indices.length === 0) continue;
    const earlier = byText.get(text);
    if (earlier) {
      for (const index of indices) if (!earlier.sources.includes(index)) earlier.sources.push(index);
      continue;
    }
    const next = { text: citation.text, sources: indices };
    byText.set(text, next);
    merged.push(next);
  }
  return { sources: kept, citations: merged };
}
