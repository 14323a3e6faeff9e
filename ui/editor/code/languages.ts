// The language selector's choices and which one a fence's word shows.
import { findCodeLanguage } from "../syntax/markdownSyntax";

interface CodeLanguageChoice {
  value: string;
  /** A translation key; only "纯文本" has a translation. */
  label: string;
}

export const CodeLanguageChoices: readonly CodeLanguageChoice[] = [
  { value: "", label: "纯文本" },
  { value: "javascript", label: "JavaScript" },
  { value: "typescript", label: "TypeScript" },
  { value: "python", label: "Python" },
  { value: "json", label: "JSON" },
  { value: "html", label: "HTML" },
  { value: "css", label: "CSS" },
  { value: "bash", label: "Bash" },
  { value: "sql", label: "SQL" },
  { value: "java", label: "Java" },
  { value: "c", label: "C" },
  { value: "cpp", label: "C++" },
  { value: "csharp", label: "C#" },
  { value: "swift", label: "Swift" },
  { value: "go", label: "Go" },
  { value: "rust", label: "Rust" },
  { value: "kotlin", label: "Kotlin" },
  { value: "yaml", label: "YAML" },
  { value: "xml", label: "XML" },
];

interface ShownLanguage {
  /** The selected value. */
  value: string;
  /** One more option for a word that no choice stands for: its value and label. */
  extra: { value: string; label: string } | null;
}

/**
 * The choice a language word shows: the same value, or a choice of the same language
 * ("py" shows Python). A word without a known language matches no choice but its own,
 * so "mermaid" is never taken for plain text.
 */
export function shownLanguage(word: string): ShownLanguage {
  const desc = word ? findCodeLanguage(word) : null;
  const choice = CodeLanguageChoices.find((c) => c.value === word || (desc !== null && c.value !== "" && findCodeLanguage(c.value) === desc));
  if (choice) return { value: choice.value, extra: null };
  return { value: word, extra: word ? { value: word, label: desc?.name ?? word } : null };
}
