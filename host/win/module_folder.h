#pragma once
// The folder velira-pdf.exe runs from, where its DLL and licences lie.

#include <string>

namespace velira {

std::wstring module_folder();

}  // namespace velira
