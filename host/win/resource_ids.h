#pragma once
// Identifiers of the resources velira-pdf.rc compiles into the program
// (macros: the resource compiler reads this file too).

#define VELIRA_APP_ICON 1
