#include "core/guide/manual.h"

#include <array>

namespace zanvel::guide {
namespace {

constexpr std::array<ManualSection, 12> kSections = {{
    {"account",
     "Zanvel works after a free sign-in with Google or with an e-mail link, started from the "
     "island checklist, the tray menu or the Account page; the free plan has a daily limit. "
     "You can also use your own keys on the Account page. A Gemini key runs everything, voice "
     "included. OpenAI, OpenRouter, Anthropic and custom keys run chat, writing and the "
     "background passes; voice needs a Gemini key or the free sign-in. Cloud context is off by"
     " default. When you turn it on, Zanvel keeps an encrypted copy of your memory and the "
     "last week of activity for agents elsewhere, with agent tokens that read, or read and "
     "write. Turning cloud context off deletes the copy."},
    {"activity",
     "Zanvel keeps a local activity log of the app in front, its window title and the text "
     "visible in that window, and writes a summary of each day; both stay in activity.sqlite "
     "on this computer. Ask things like what was I working on this morning or which page had "
     "that chart yesterday. The Timeline page shows the log. Password fields and private "
     "browser windows are never captured, and secrets such as keys and card numbers are "
     "masked. Pause capture, or list ignored apps and websites, on the Privacy page or by "
     "asking by voice."},
    {"chat",
     "Double-tap Ctrl to type instead of talking, or open the typed chat from the drop or the "
     "tray menu, and press Enter to send. The chat has"
     " the same tools and memory as the voice conversation, so it can read the screen, use "
     "your files and act on the desktop. Messages you send while Zanvel is still answering "
     "wait in a queue and go out in order. The new-chat button starts over, and a fresh chat "
     "begins by itself after 30 idle minutes. You can send a message straight to the Casual or"
     " the Complex coding agent of Zanvel Agents Chat; while that agent works, a second face "
     "appears on screen and relays its questions to you, and you answer by voice or in the "
     "chat. The project folder button chooses the folder the agent works in, and another "
     "button opens the thread in Zanvel Agents Chat. With cloud context turned on, you can "
     "continue chats on your phone. Earlier chats stay in the chat history until you clear "
     "them."},
    {"connections",
     "Zanvel runs a local MCP server and registers it in the other coding and chat apps on "
     "this computer, so that they can read your memory, your recent activity and the day "
     "summaries with your permission; nothing leaves the computer through it. On the "
     "Connections page of the Dashboard you can add external MCP servers by command or "
     "address, and Zanvel offers their tools to the model next to its own. The same page lists"
     " the built-in skills and the skills that MCP servers bring, each with a switch; the "
     "switches are saved in skills.json in Zanvel's data folder. Extensions add tools of their"
     " own: each one shows what it may do before you install it, it is reviewed before it "
     "appears in the store, and you can turn it off or remove it at any time. Long coding jobs"
     " go to Zanvel Agents, the desktop app for handed-off jobs: say what you want built or "
     "fixed and in which project, and Zanvel hands it off, tells you when the job has a "
     "question, and reads you the result. Coding agents that already run on this computer can "
     "connect to Zanvel over the local agent bridge; Zanvel then lists their sessions, reads "
     "their context, sends them prompts, answers their questions and stops them when you ask. "
     "When a connected agent asks something and nobody answers on the computer within 45 "
     "seconds, the question is routed to your phone. Google Calendar works after you connect "
     "it on the Connections page: Zanvel books events, finds them, changes and deletes them, "
     "and always reads the change back and waits for your yes before it saves anything. Google"
     " Workspace accounts whose administrator blocks outside apps need an OAuth client of "
     "their own; create it once with the setup command `zanvel calendar setup-oauth` and "
     "follow the steps it prints, then connect again. Without a connected calendar, Zanvel "
     "opens the filled-in event form in the browser and you save it yourself. GitHub connects "
     "the same way and lets Zanvel read issues and pull requests, search, show your work and "
     "your inbox, and post comments after reading them back to you. Every connection can be "
     "removed on the Connections page, which also deletes its stored tokens from the secret "
     "store of this computer. The Dashboard shows which connection is working and which needs "
     "attention, with a button to fix each one. Skills are short instructions that teach the "
     "model how to use a program you have, such as Obsidian, Blender or Spotify; a skill whose"
     " program is missing says so and offers the install hint instead of failing. MCP servers "
     "that other AI tools on this computer already use are imported into the list, and you "
     "choose which of them Zanvel may start."},
    {"desktop",
     "Zanvel can describe what is on the screen, open and switch apps and browser tabs, click,"
     " scroll, type and press key chords in the app in front. It sees the display the pointer "
     "is on, and you can ask it to look at another one. When Zanvel moves the pointer, a halo "
     "glides to the target so that you can follow where it is going. Before anything sensitive"
     " or irreversible, such as sending, buying, deleting or posting, it asks you first. The "
     "Computer Use extension lets Zanvel carry out longer tasks on its own; while it runs, "
     "your own mouse and keyboard input is held back so the two do not fight, and pressing Esc"
     " or saying stop ends it at once. Zanvel can also draw on the screen, circling or "
     "pointing at things while it talks about them, and each drawing is tied to the spoken "
     "line it belongs to. Drawings can be saved as lessons and replayed later, step by step, "
     "with the same words. Zanvel always acts on the latest screenshot it was shown, so after "
     "each step it looks again before the next one, and it tells you which app received the "
     "click or the typed text. If it cannot find what you mean, it asks instead of guessing."},
    {"drop",
     "The drop is the small black shape that holds Zanvel's face. Drag it and it latches to "
     "the nearest screen edge or corner, or tucks under the notch at the top of the screen. It"
     " fades while a full-screen video plays and comes back when the video ends, and it "
     "follows the pointer to whichever screen the pointer is on. Hover over it to see the "
     "Talk, Chat and Dashboard choices. Replies in the chat appear as bubbles next to it. "
     "While Zanvel works on something it shows a working animation, and a dot on the drop "
     "means messages are waiting for you; click the drop or open the chat to read them. Right-"
     "click the drop to hide it until the next start; it comes back from the tray menu."},
    {"memory",
     "Zanvel keeps its memory on this computer as Markdown files in a Git repository in the "
     "memory folder: core.md holds the essentials about you, notes/ the topics, people/ the "
     "people you mention, sessions/ what each conversation was about, and ARCHIVE.md what was "
     "retired. Say remember that to store something and ask what do you know about to recall "
     "it. Relevant notes surface by themselves during a conversation, and a periodic pass "
     "shrinks and tidies the memory. The Memory page shows and edits it. When a call starts, "
     "Zanvel offers to take meeting notes: it transcribes locally, tells the voices apart, and"
     " writes a summary with decisions and action items into the meetings/ folder. You can "
     "switch the offer off on the Memory page. The memory is plain text in a Git repository, "
     "so every change can be seen and undone, and nothing of it leaves the computer unless you"
     " turn on cloud context."},
    {"reminders",
     "Ask for one-off or repeating reminders and scheduled prompts, such as remind me at five "
     "or every Monday at nine ask me about the report. Zanvel can give a morning brief and an "
     "evening wrap, and short nudges, up to four a day. The Reminders page lists them all and "
     "lets you pause or delete each one."},
    {"settings",
     "Open the Dashboard from the drop or the tray menu. Its pages are Home, Connections, "
     "Memory, Timeline, Reminders, Privacy, Account, Voice, Keys and Updates. From the "
     "Dashboard you can replay the onboarding at any time. Zanvel can start quietly, without "
     "opening the microphone until you press the talk key or say the wake phrase. To report a "
     "problem, say so or use the Dashboard: Zanvel writes a GitHub issue with the details, "
     "shows it to you, and files it through the local gh command only after you confirm. The "
     "Voice page chooses the voice and the language, the Privacy page what is captured, and "
     "the Updates page shows the installed version."},
    {"setup",
     "After installation the island shows a checklist: the permissions Zanvel needs, such as "
     "the microphone, screen capture and accessibility, each with a button. Sign in for free, "
     "or use your own Google Cloud project with its own key. Zanvel can seed its memory from "
     "this computer's account and from the git and GitHub command-line accounts. A lesson "
     "window teaches the talk-key gestures. If you denied a permission, open it again from the"
     " checklist or the system settings. The checklist disappears once every step is done, and"
     " comes back if a permission is taken away."},
    {"talk",
     "Tap the talk key, right Ctrl, to talk openly, or hold it and talk while it is down. "
     "Zanvel keeps the half second before the press, so your first word is not lost. Key "
     "shortcuts that use right Ctrl with another key never wake Zanvel. The key needs the "
     "accessibility permission of the desktop session to be watched. To stop Zanvel while it "
     "talks, hold the talk key and press Esc. The wake phrase Hey Zanvel works when it is "
     "heard on this computer itself; change it or switch it off on the Voice page of the "
     "Dashboard. A conversation closes after 30 seconds of quiet, or after a few turns in "
     "which only background noise was heard, and Zanvel remembers what it was about. While you"
     " talk, the drop shows that it is listening, and while Zanvel answers, its face moves "
     "with the voice. You can interrupt at any time by simply talking over it. If the "
     "microphone or the speaker changes, Zanvel follows the default device of the system."},
    {"write",
     "Zanvel writes into any text field with a double tap of the talk key. Double tap in an "
     "empty field and say what to write to get a draft; double tap in a field with text to fix"
     " it or continue it; select some text first to rewrite just the selection; write an "
     "instruction in the field and double tap to replace the instruction with its result; and "
     "start a line with /f to ask a question and get the answer in place. While Zanvel writes,"
     " small eyes show next to the field, and pressing Esc cancels. When the text is in, an "
     "edit bar appears: say or type what to change, such as shorter or more formal, and Zanvel"
     " rewrites it. Password fields are never read or written. If the field changed while "
     "Zanvel was writing, the text goes to the clipboard instead, with a note, so nothing is "
     "lost. Zanvel uses the text around the cursor, the app and the window title, and your "
     "memory as context. You can also ask for writing during a conversation, and Zanvel types "
     "it where you point. To work with your projects, Zanvel reads files in your home folder, "
     "read-only and never private keys, credential folders, the Library folder or .env files; "
     "it lists folders, reads files in parts and searches by name and content. Writing works "
     "in browsers, mail, chat and office apps, editors and terminals, wherever a text field "
     "has the keyboard focus. Dictating works the same way: hold the talk key in a text field "
     "and speak, and Zanvel types what you said, cleaned of filler words, at the cursor. Ask "
     "Zanvel to undo and it puts the previous text back."},
}};

}  // namespace

std::span<const ManualSection> manual_sections() { return kSections; }

}  // namespace zanvel::guide
