// Runs before the page is first painted (the page's modules run only after that paint): the stored
// appearance goes on the document at once, so a dark start never shows the light background.
// The same reading as Preferences.getAppearance and applyAppearance (appearanceStart.test.ts).
(function () {
  "use strict";
  try {
    var mode = window.localStorage.getItem("quorinnote-editor.appearance.mode");
    if (mode === "light" || mode === "dark") document.documentElement.setAttribute("data-theme", mode);
  } catch (e) {
    // No storage: the system appearance, as the page's own reading gives.
  }
  if (window.performance && performance.mark) performance.mark("jq-appearance-start");
})();
