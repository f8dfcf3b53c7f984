// Model requests in the Gemini shape: the history as contents, and the body of one model call.
import type { ChatMessage, ChatMode } from "./chatRecords";
import type { ToolDeclaration } from "./chatTools";

export type RequestPart = Record<string, unknown>;
export type RequestContent = { role: "user" | "model"; parts: RequestPart[] };

export const MODEL_OF_MODE: Record<ChatMode, string> = { fast: "gemini-3.8-flash", thinking: "gemini-4-hydrogen" };
export const IMAGE_MODEL = "gemini-3.1-flash-image";

const FENCE = "```";
export const ANSWER_STYLE_NOTE =
  `When it helps the answer, you may use a diagram in a ${FENCE}mermaid block, math as $$...$$ or \\( ... \\), ` +
  `or a chart as a ${FENCE}chart block holding JSON like ` +
  `{"type":"bar|line|pie","title":"...","x":["..."],"series":[{"name":"...","values":[1,2]}]}` +
  ". You can search the web, and create_image makes a picture.";

// A message as request content, or null when it gives no parts or belongs to a failed turn.
export function messageContent(message: ChatMessage): RequestContent | null {
  if (message.status === "failed") return null;
  const parts: RequestPart[] = [
    ...message.images.map((data) => ({ inlineData: { mimeType: "image/jpeg", data } })),
    ...message.files.filter((file) => file.data !== "").map((file) => ({ inlineData: { mimeType: file.mime, data: file.data } })),
  ];
  if (message.text !== "") parts.push({ text: message.text });
  if (parts.length === 0) return null;
  return { role: message.role === "user" ? "user" : "model", parts };
}

export function historyContents(messages: ChatMessage[]): RequestContent[] {
  return messages.map(messageContent).filter((content): content is RequestContent => content !== null);
}

export function requestBody(persona: string, history: RequestContent[], declarations: ToolDeclaration[], mode: ChatMode) {
  const thinkingConfig = mode === "thinking" ? { thinkingLevel: "high", includeThoughts: true } : { thinkingLevel: "low" };
  return {
    systemInstruction: { parts: [{ text: `${persona}\n\n${ANSWER_STYLE_NOTE}` }] },
    contents: [...history],
    generationConfig: { thinkingConfig },
    tools: [{ googleSearch: {} }, { functionDeclarations: declarations }],
    toolConfig: { includeServerSideToolInvocations: true },
  };
}
