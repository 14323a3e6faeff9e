export { translate, translateError, currentLanguage, editorPhrases } from "../i18n";
