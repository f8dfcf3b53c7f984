#include "app/shell/page_api_script.h"


#include "core/json/writer.h"

namespace zanvel::shell {
namespace {

// Messages go out as JSON text and every reply comes back as {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, so that a rejection is exactly the core's message string.
constexpr std::string_view kScript = R"JS((() => {
  if (window.__zanvelShell) return;
  const channel = window.webkit.messageHandlers.zanvelShell;
  const post = (message) => channel.postMessage(JSON.stringify(message)).then((text) => {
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

}  // namespace

std::string page_api_script(std::string_view label) {
  std::string script(kScript);
  std::string quoted = json::write_compact(nlohmann::ordered_json(std::string(label)));
  script.replace(script.find("__LABEL__"), std::string_view("__LABEL__").size(), quoted);
  return script;
}

}  // namespace zanvel::shell
