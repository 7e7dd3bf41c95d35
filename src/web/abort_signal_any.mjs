// AbortSignal.any() as the page uses it. WebKitGTK lets a signal made by the
// built-in AbortSignal.any() be collected while its sources live when only an
// addEventListener `signal` option holds it; aborting a source then leaves
// that listener in place. The engine's editor layers add their pointer
// handlers that way, so after a collection a tool switch left the handlers of
// the earlier tool attached as well and a click on the page did nothing.
// Here each source holds its combined signal through an abort listener until
// one of them aborts.

export function anySignal(signals) {
  const sources = [...signals];
  const controller = new AbortController();
  const abortedSource = sources.find((signal) => signal.aborted);
  if (abortedSource) {
    controller.abort(abortedSource.reason);
    return controller.signal;
  }
  const onAbort = ({ target }) => {
    for (const source of sources) source.removeEventListener("abort", onAbort);
    controller.abort(target.reason);
  };
  for (const source of sources) source.addEventListener("abort", onAbort);
  return controller.signal;
}

export function installAnySignal(scope = globalThis) {
  scope.AbortSignal.any = anySignal;
}
