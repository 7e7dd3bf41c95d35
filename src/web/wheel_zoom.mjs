// Ctrl+wheel (Cmd+wheel) over the pages zooms around the pointer, through
// the viewer's own zoom; the web view never zooms the page itself.

export function bindWheelZoom(app) {
  const container = app.appConfig.mainContainer;
  let wheelDelta = 0;
  container.addEventListener(
    "wheel",
    (event) => {
      if (!(event.ctrlKey || event.metaKey) || !app.pdfDocument) return;
      event.preventDefault();
      const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? event.deltaY * 30 : event.deltaY;
      wheelDelta += pixels;
      const steps = Math.trunc(wheelDelta / 50) || Math.sign(wheelDelta);
      wheelDelta = 0;
      const origin = [event.clientX, event.clientY];
      if (steps < 0) app.zoomIn(-steps, origin);
      else if (steps > 0) app.zoomOut(steps, origin);
    },
    { passive: false },
  );
}
