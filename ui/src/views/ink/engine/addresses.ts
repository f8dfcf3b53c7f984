// Long web addresses in drawn text are shortened to their host; the first address is kept as a link.

export const LONG_URL = 32;

const MARKDOWN_LINK = /\[([^\]\n]{1,80})\]\((https?:\/\/[^)\s]*)\)/gi;
const BARE_ADDRESS = /https?:\/\/[^\s)\]]+/gi;

function shortForm(address: string): string {
  if (address.length <= LONG_URL) return address;
  const rest = address.slice(address.indexOf("://") + 3);
  const cut = rest.search(/[/?#]/);
  const host = (cut < 0 ? rest : rest.slice(0, cut)).replace(/^www\./i, "");
  const tail = cut < 0 ? "" : rest.slice(cut);
  const pathEnd = tail.search(/[?#]/);
  const path = pathEnd < 0 ? tail : tail.slice(0, pathEnd);
  return path.length > 1 ? host + "/…" : host;
}

export function shortenAddresses(text: string): { text: string; link?: string } {
  let link: string | undefined;
  let out = text.replace(MARKDOWN_LINK, (_all, label: string, address: string) => {
    if (link === undefined) link = address;
    return label;
  });
  out = out.replace(BARE_ADDRESS, (address: string) => {
    if (link === undefined) link = address;
    return shortForm(address);
  });
  return link === undefined ? { text } : { text: out, link };
}
