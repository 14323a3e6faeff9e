// React's renderer, by far the largest script of the frame and the slowest to run for the first
// time. main.tsx imports it on its own as the page starts, so it runs while the rest of the frame's
// script is still arriving (the page's files come one after another) instead of after it.
export { createRoot } from "react-dom/client";
