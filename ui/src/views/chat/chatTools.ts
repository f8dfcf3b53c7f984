// The tools of a reply: the core's chat tools with their progress labels, and the declarations of
// the page's own two tools, the picture and the question.
import { isObject } from "./chatRecords";
import type { InvokeFn } from "./chatFileMirror";

export type ToolDeclaration = Record<string, unknown>;
export type ToolArgs = Record<string, unknown>;

export interface ChatToolBackend {
  declarations(): Promise<ToolDeclaration[]>;
  label(name: string, args: ToolArgs): string;
  // A call of the reply in the chat `chatId`.
  run(name: string, args: ToolArgs, chatId: string): Promise<unknown>;
}

const FALLBACK_LABELS: Record<string, string> = {
  recall: "Checking memory",
  remember: "Saving to memory",
  list_files: "Looking through files",
  read_file: "Reading file",
  search_files: "Searching files",
  run_shell: "Running a command",
  zanvel_guide: "Checking Zanvel's guide",
};

export function fallbackToolLabel(name: string): string {
  return Object.hasOwn(FALLBACK_LABELS, name) ? FALLBACK_LABELS[name] : name;
}

export class CoreChatTools implements ChatToolBackend {
  private readonly labels = new Map<string, string>();
  private readonly asking = new Set<string>();

  constructor(private readonly invoke: InvokeFn) {}

  async declarations(): Promise<ToolDeclaration[]> {
    const list = await this.invoke("chat_tool_declarations", {});
    return Array.isArray(list) ? list.filter(isObject) : [];
  }

  // The core's label once it has come (then for every call of that tool), else the fallback now
  // while the core's is asked for in the background.
  label(name: string, args: ToolArgs): string {
    const known = this.labels.get(name);
    if (known !== undefined) return known;
    if (!this.asking.has(name)) {
      this.asking.add(name);
      this.invoke("chat_tool_label", { name, args })
        .then((label) => {
          if (typeof label === "string" && label !== "") this.labels.set(name, label);
        })
        .catch(() => undefined)
        .finally(() => this.asking.delete(name));
    }
    return fallbackToolLabel(name);
  }

  run(name: string, args: ToolArgs, chatId: string): Promise<unknown> {
    return this.invoke("chat_tool_run", { name, args, chatId });
  }
}

export const CREATE_IMAGE = "create_image";
export const ASK_QUESTION = "ask_question";

const string = (description: string) => ({ type: "STRING", description });

export const createImageDeclaration: ToolDeclaration = {
  name: CREATE_IMAGE,
  description:
    "Create a picture from a description and show it to the user. Use it when the user asks for an image, drawing, photo, logo or illustration.",
  parameters: {
    type: "OBJECT",
    properties: { prompt: string("A detailed description of the picture") },
    required: ["prompt"],
  },
};

export const askQuestionDeclaration: ToolDeclaration = {
  name: ASK_QUESTION,
  description:
    "Ask the user 1 to 4 concise structured questions with clickable options (single or multi-select) plus free-text answer. Pauses until the user answers.",
  parameters: {
    type: "OBJECT",
    properties: {
      title: string("Optional short heading shown above the questions"),
      questions: {
        type: "ARRAY",
        description: "1 to 4 structured questions to present to the user",
        items: {
          type: "OBJECT",
          properties: {
            id: string("Stable identifier for this question"),
            header: string("Short tab label (1-2 words)"),
            question: string("The question text"),
            multi_select: { type: "BOOLEAN", description: "Allow selecting multiple options" },
            options: {
              type: "ARRAY",
              items: {
                type: "OBJECT",
                properties: { label: string("Short option label"), description: string("Optional option explanation") },
                required: ["label"],
              },
            },
          },
          required: ["id", "question", "options"],
        },
      },
    },
    required: ["questions"],
  },
};
