// The thread that writes the draft journal's database (see workerJournalBackend).
import { serveJournal } from "./journal";

serveJournal(self as unknown as Parameters<typeof serveJournal>[0], indexedDB);
