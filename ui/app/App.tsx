import { useLanguage } from "../i18n/useLanguage";
import { translate } from "../i18n/translate";

// The application frame; pages are mounted here as they are built. Keyed by the language so the
// whole frame is made anew, and every text drawn again, when the language changes.
export function App() {
  const language = useLanguage();
  return (
    <main key={language} style={{ fontFamily: "system-ui, sans-serif", padding: 24 }}>
      <img src="/logo.png" alt="" width={48} height={48} />
      <h1 style={{ fontSize: 18 }}>QuorinNoteEditor</h1>
      <p>{translate("笔记")}</p>
    </main>
  );
}
