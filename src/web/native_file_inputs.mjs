// The image tool asks for a picture with a file input of its own (a click on
// the page, Enter or Space in the tool). The web view's picker would look
// unlike every other dialog of the program: image inputs ask the native Open
// dialog instead, and hand its choice to the input as a picked file.

import { pickImageFile } from "./image_picker.mjs";

export function routeImageInputsToNativeDialog() {
  const click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (this.type !== "file" || !this.accept.includes("image/")) {
      click.call(this);
      return;
    }
    pickImageFile().then(
      (file) => {
        if (file === undefined) {
          click.call(this); // no host: the web view's own picker
          return;
        }
        if (!file) {
          this.dispatchEvent(new Event("cancel"));
          return;
        }
        const transfer = new DataTransfer();
        transfer.items.add(file);
        this.files = transfer.files;
        this.dispatchEvent(new Event("change"));
      },
      (error) => {
        console.error("Velira PDF: the image could not be read", error);
        this.dispatchEvent(new Event("cancel"));
      },
    );
  };
}
