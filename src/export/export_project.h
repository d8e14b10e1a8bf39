// What an export or a share needs of the project it renders, answered on the main thread: the popovers reach
// the project through it, so that export and sharing do not depend on the document's window.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class KXCanvas;

struct KXExportProject {
    std::function<int()> pageCount;
    // An output copy of the page at the 0-based index (KXCanvas::outputCopy); null when it cannot be made.
    std::function<std::shared_ptr<KXCanvas>(int)> outputCopyOfPage;
    // The project file's path; empty for a project never saved.
    std::function<QString()> projectPath;
    // Records a usage event of category "Export" (action, label); may be empty.
    std::function<void(const QString& action, const QString& label)> recordExport;
    // The 0-based index of the page shown in the window; may be empty (the first page).
    std::function<int()> currentPageIndex;
    // Records a usage event of category "Share" (action); may be empty.
    std::function<void(const QString& action)> recordShare;
};
