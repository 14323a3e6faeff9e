// The application shell; pages are mounted here as they are built.
export function App() {
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", padding: 24 }}>
      <img src="/logo.png" alt="" width={48} height={48} />
      <h1 style={{ fontSize: 18 }}>QuorinNote Editor</h1>
    </main>
  );
}
