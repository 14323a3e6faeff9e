// Runs before the page is first painted (the page's modules run only after that paint): the stored
// appearance goes on the document at once, so a dark start never shows the light background.
// The same reading as Preferences.getAppearance and applyAppearance (appearanceStart.test.ts).
// Off macOS and Windows the document is marked, so the theme's font stack leaves out their
// families (the same test as detectPlatform).
(function () {
  "use strict";
  var nav = window.navigator || {};
  var platform = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || "";
  if (!/mac|win/i.test(platform)) document.documentElement.setAttribute("data-platform", "other");
  try {
    var mode = window.localStorage.getItem("quorinnote-editor.appearance.mode");
    if (mode === "light" || mode === "dark") document.documentElement.setAttribute("data-theme", mode);
  } catch (e) {
    // No storage: the system appearance, as the page's own reading gives.
  }
  if (window.performance && performance.mark) performance.mark("jq-appearance-start");
})();
