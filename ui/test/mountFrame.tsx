// Mounts a part of the frame under StrictMode with the given services, as the page does.
import { act, StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { ServicesProvider, type Services } from "../app/services";

export async function mountWithServices(services: Services, children: ReactNode) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => {
    root.render(
      <StrictMode>
        <ServicesProvider services={services}>{children}</ServicesProvider>
      </StrictMode>,
    );
  });
  return { root, container };
}
