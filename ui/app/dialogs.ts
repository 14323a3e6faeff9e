// Confirmations and name prompts asked by any part of the page and drawn by the frame's
// DialogHost, one at a time. Each request resolves exactly once: with the answer, or as a
// cancel when another request replaces it.
interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  /** The confirmed action cannot be undone: the focus starts on the cancel button, so a reflex
   *  Enter keeps what is there. */
  irreversible?: boolean;
}

interface PromptRequest {
  title: string;
  label?: string;
  initialValue: string;
  confirmLabel?: string;
}

type OpenDialog =
  | { kind: "confirm"; request: ConfirmRequest; answer: (ok: boolean) => void }
  | { kind: "alert"; request: ConfirmRequest; answer: (ok: boolean) => void }
  | { kind: "prompt"; request: PromptRequest; answer: (value: string | null) => void };

export class DialogService {
  private current: OpenDialog | null = null;
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  snapshot = () => this.current;

  private show(next: OpenDialog | null): void {
    const previous = this.current;
    this.current = next;
    for (const l of [...this.listeners]) l();
    if (previous && previous !== next) {
      if (previous.kind === "prompt") previous.answer(null);
      else previous.answer(false);
    }
  }

  private open<T>(make: (answer: (value: T) => void) => OpenDialog): Promise<T> {
    return new Promise<T>((resolve) => {
      let answered = false;
      const dialog = make((value: T) => {
        if (answered) return;
        answered = true;
        if (this.current === dialog) this.show(null);
        resolve(value);
      });
      this.show(dialog);
    });
  }

  confirm(request: ConfirmRequest): Promise<boolean> {
    return this.open<boolean>((answer) => ({ kind: "confirm", request, answer }));
  }

  /** A message with one button; resolves when it is dismissed. */
  async alert(message: string, title: string): Promise<void> {
    await this.open<boolean>((answer) => ({ kind: "alert", request: { title, message }, answer }));
  }

  prompt(request: PromptRequest): Promise<string | null> {
    return this.open<string | null>((answer) => ({ kind: "prompt", request, answer }));
  }
}
