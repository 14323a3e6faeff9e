// A transfer place's status line.
/** The runner's error first, then the busy text, then the message. */
export function TransferLine({
  busy,
  message,
  error,
  busyText,
  className = "jqv-transfer-result",
}: {
  busy: boolean;
  message: string;
  error: string;
  busyText: string;
  className?: string;
}) {
  if (error)
    return (
      <p className={className + " jq-error"} role="alert">
        {error}
      </p>
    );
  if (busy || message)
    return (
      <p className={className} role="status">
        {busy ? busyText : message}
      </p>
    );
  return null;
}
