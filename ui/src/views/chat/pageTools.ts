// The page's own tools: reading the model's question set and running the picture model.
import { newUuid } from "./chatIds";
import { isAbortError } from "./chatErrors";
import { isObject } from "./chatRecords";
import { IMAGE_MODEL } from "./chatRequest";
import type { TurnStream } from "./coreTurnStream";

export type QuestionOption = { label: string; description: string };
export type Question = { id: string; header: string; question: string; options: QuestionOption[]; multiSelect: boolean };
export type PendingQuestion = { id: string; title: string; questions: Question[] };

export type ToolResult = Record<string, unknown>;

function readOption(item: unknown): QuestionOption[] {
  if (!isObject(item) || typeof item.label !== "string" || item.label.trim() === "") return [];
  return [{ label: item.label.trim(), description: typeof item.description === "string" ? item.description : "" }];
}

export function readQuestions(args: Record<string, unknown>): Question[] {
  const items = Array.isArray(args.questions) ? args.questions : [];
  return items.flatMap((item, index): Question[] => {
    if (!isObject(item) || typeof item.question !== "string" || item.question.trim() === "") return [];
    const id = typeof item.id === "string" && item.id.trim() !== "" ? item.id.trim() : `q${index + 1}`;
    return [
      {
        id,
        header: typeof item.header === "string" ? item.header : "",
        question: item.question,
        options: (Array.isArray(item.options) ? item.options : []).flatMap(readOption),
        multiSelect: item.multi_select === true || item.multiSelect === true,
      },
    ];
  });
}

export function pendingQuestionOf(args: Record<string, unknown>, questions: Question[]): PendingQuestion {
  return { id: newUuid(), title: typeof args.title === "string" ? args.title : "", questions };
}

export const NO_QUESTIONS: ToolResult = { status: "error", message: "No valid questions were provided." };
export const QUESTION_CANCELLED: ToolResult = { status: "cancelled" };

function imageBody(prompt: string) {
  return { contents: [{ role: "user", parts: [{ text: prompt }] }], generationConfig: { responseModalities: ["TEXT", "IMAGE"] } };
}

function imagesOfChunk(chunk: unknown): string[] {
  if (!isObject(chunk)) return [];
  if (isObject(chunk.error)) throw new Error(typeof chunk.error.message === "string" ? chunk.error.message : "The image failed");
  const candidate = Array.isArray(chunk.candidates) ? chunk.candidates[0] : undefined;
  const parts = isObject(candidate) && isObject(candidate.content) && Array.isArray(candidate.content.parts) ? candidate.content.parts : [];
  return parts.flatMap((part) => {
    const data = isObject(part) && isObject(part.inlineData) ? part.inlineData.data : undefined;
    return typeof data === "string" && data !== "" ? [data] : [];
  });
}

// Streams the picture model; gives the pictures and the answer for the model. An abort is passed on.
export async function createImages(turns: TurnStream, prompt: string, signal: AbortSignal): Promise<{ images: string[]; result: ToolResult }> {
  const images: string[] = [];
  try {
    for await (const chunk of turns.events(IMAGE_MODEL, imageBody(prompt), signal)) images.push(...imagesOfChunk(chunk));
  } catch (reason) {
    if (isAbortError(reason)) throw reason;
    const message = reason instanceof Error ? reason.message : "Image failed";
    return { images: [], result: { status: "error", message } };
  }
  if (images.length === 0) {
    return { images, result: { status: "error", message: "No image came back. Tell the user and offer to try again." } };
  }
  return { images, result: { status: "ok", message: `Created ${images.length} image(s); the user sees them under your reply.` } };
}
