/*
 * Bridges the save-template sheet and the project: saveProjectAsTemplate runs the sheet modally,
 * then writeProjectAsTemplate writes the project to the path the sheet accepted.
 */
#include "library/save_template.h"

#include "document/project.h"
#include "library/template_name_sheets.h"

bool writeProjectAsTemplate(const KXSaveTemplateController& sheet, KXProject& project, QString* error) {
    if (!sheet.isOK())
        return false;
    const QString path = sheet.templatePath();
    // An empty path means there is no folder for own templates, which is reported as an error,
    // unlike a cancel.
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no folder for your own templates.");
        return false;
    }
    // The sheet has already asked before replacing; the package writer swaps the new folder in safely.
    return project.saveAsTemplateToPath(path, error);
}

bool saveProjectAsTemplate(QWidget* window, KXProject& project, const QString& name, QString* error) {
    KXSaveTemplateController sheet(window);
    sheet.setName(name);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.exec();
    return writeProjectAsTemplate(sheet, project, error);
}
