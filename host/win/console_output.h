#pragma once
// velira-pdf.exe is a GUI program: Windows gives it no console. What it
// prints for --help, --version and errors goes to the handles it was
// started with (a pipe or file) or, when it has none, to the console of
// the command prompt that started it.

namespace velira {

void attach_parent_console();

}  // namespace velira
