/*
 * Makes a template chooser through the shared document host, else null.
 */
#include "document/template_chooser.h"

#include "document/document.h"

std::unique_ptr<KXTemplateChooser> KXTemplateChooser::templateWC() {
    KXDocumentHost* host = KXDocumentHost::shared();
    return host ? host->makeTemplateChooser() : nullptr;
}
