// The About page: the running version, the engine's licence text, and two
// links that open in the system browser, never in this window.
(() => {
  "use strict";

  // Filled in from config/addresses.json when the bundle is packed, like
  // the links' hrefs.
  const WEBSITE_URL = "@velira:website_url@";
  const DONATION_URL = "@velira:donation_url@";
  const LICENSE_FALLBACK = "See LICENSE.pdfjs.txt in the application folder.";

  const bridge = window.hostBridge;

  // Without an answer the placeholder version stays.
  if (bridge) {
    bridge.app.getVersion().then(
      (version) => {
        document.getElementById("version").textContent = version;
      },
      () => {},
    );
  }

  // Whatever the status, the body is the text to show.
  const licenseText = document.getElementById("licenseText");
  fetch("LICENSE.pdfjs.txt")
    .then((response) => response.text())
    .then(
      (text) => {
        licenseText.textContent = text;
      },
      () => {
        licenseText.textContent = LICENSE_FALLBACK;
      },
    );

  for (const [id, url] of [["siteLink", WEBSITE_URL], ["coffeeLink", DONATION_URL]]) {
    document.getElementById(id).addEventListener("click", (event) => {
      event.preventDefault();
      if (bridge) bridge.opener.openUrl(url).catch(() => {});
    });
  }
})();
