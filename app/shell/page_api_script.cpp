#include "app/shell/page_api_script.h"


#include "core/json/writer.h"

namespace zanvel::shell {
namespace {

// Messages go out as JSON text and every reply comes back as {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, so that a rejection is exactly the core's message string. Between
// the page and the relay they travel as the text of DOM events (strings are the same in every
// world): the call's number, a line feed, then the JSON text as it is, so that a large message (a
// long chat saved as it streams) is encoded once.
constexpr std::string_view kScript = R"JS((() => {
  if (window.__zanvelShell) return;
  const waiting = new Map();
  let nextCall = 1;
  window.addEventListener("zanvel-shell-reply", (event) => {
    const detail = String(event.detail);
    const cut = detail.indexOf("\n");
    if (cut < 0) return;
    const call = Number(detail.slice(0, cut));
    const settle = waiting.get(call);
    if (!settle) return;
    waiting.delete(call);
    settle(detail.slice(cut + 1));
  });
  const post = (message) => new Promise((settle) => {
    const call = nextCall++;
    waiting.set(call, settle);
    const detail = `${call}\n${JSON.stringify(message)}`;
    window.dispatchEvent(new CustomEvent("zanvel-shell-post", { detail }));
  }).then((text) => {
    const reply = JSON.parse(text);
    if (reply.ok) return reply.value;
    throw reply.error;
  });
  const handlers = new Map();
  let nextId = 1;
  const shell = {
    label: __LABEL__,
    invoke(command, args = {}) {
      return post({ kind: "invoke", command: String(command), args: args ?? {} });
    },
    async listen(event, handler) {
      const id = nextId++;
      handlers.set(id, { event: String(event), handler });
      try {
        await post({ kind: "listen", event: String(event), id });
      } catch (error) {
        handlers.delete(id);
        throw error;
      }
      return async () => {
        if (handlers.delete(id)) await post({ kind: "unlisten", event: String(event), id });
      };
    },
    emit(event, payload) {
      return post({ kind: "emit", event: String(event), payload: payload === undefined ? null : payload })
        .then(() => undefined);
    },
    startDragging() {
      return post({ kind: "drag" }).then(() => undefined);
    },
    __deliver(event, payload) {
      for (const [id, entry] of [...handlers]) {
        if (entry.event !== event) continue;
        try { entry.handler({ event, id, payload }); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, "__zanvelShell", { value: Object.freeze(shell) });
})();)JS";

constexpr std::string_view kRelayScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.zanvelShell;
  const answer = (call, text) =>
    window.dispatchEvent(new CustomEvent("zanvel-shell-reply", { detail: `${call}\n${text}` }));
  window.addEventListener("zanvel-shell-post", (event) => {
    const detail = String(event.detail);
    const cut = detail.indexOf("\n");
    if (cut < 0) return;
    const call = detail.slice(0, cut);
    channel.postMessage(detail.slice(cut + 1)).then(
      (text) => answer(call, text),
      (error) => answer(call, JSON.stringify({ ok: false, error: String(error) })));
  });
})();)JS";

}  // namespace

std::string page_relay_script() { return std::string(kRelayScript); }

std::string page_api_script(std::string_view label) {
  std::string script(kScript);
  std::string quoted = json::write_compact(nlohmann::ordered_json(std::string(label)));
  script.replace(script.find("__LABEL__"), std::string_view("__LABEL__").size(), quoted);
  return script;
}

}  // namespace zanvel::shell
