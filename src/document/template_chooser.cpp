#include "document/template_chooser.h"

namespace {

KXTemplateChooser::Factory& chooserFactorySlot() {
    static KXTemplateChooser::Factory factory;
    return factory;
}

}  // namespace

std::unique_ptr<KXTemplateChooser> KXTemplateChooser::templateWC() {
    const Factory& factory = chooserFactorySlot();
    return factory ? factory() : nullptr;
}

void KXTemplateChooser::setFactory(Factory factory) {
    chooserFactorySlot() = std::move(factory);
}
