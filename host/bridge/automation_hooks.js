// Injected only under --automation, after the bridge: what the tests need
// beyond a user's program. Printing asks the host to show its dialog (the
// driver's own print would never return), and hostBridge.test.grantPaths
// lets a test open fixture files the user never picked.
window.print = () => window.webkit.messageHandlers.veliraAutomationPrint.postMessage(null);

if (window.hostBridge && !hostBridge.test) {
  const grantPaths = async (paths, { write = false } = {}) => {
    const response = await fetch("velira-ipc://localhost/op/test.grant_paths", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ paths, write }),
    });
    const value = await response.json();
    if (!response.ok) throw value;
    return value;
  };
  Object.defineProperty(hostBridge, "test", { value: Object.freeze({ grantPaths }) });
}
