export { translate, translateError, errorMessage, editorPhrases } from "./translate";
export { currentLanguage, subscribeLanguage, applyLanguage, storeLanguage, startLanguage, readStoredLanguage, LANGUAGE_KEY, type Language } from "./language";
