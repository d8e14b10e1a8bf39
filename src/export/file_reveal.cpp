/*
 * Reveals a file through a function tests may put in one static slot, and otherwise through the
 * desktop's own reveal.
 */
#include "export/file_reveal.h"

#include "platform/foundation/desktop.h"

namespace {

FileRevealer& revealerSlot() {
    static FileRevealer revealer;
    return revealer;
}

}  // namespace

bool revealFileInFileManager(const QString& path) {
    // An empty function tests false, so the desktop is used.
    if (const FileRevealer& replaced = revealerSlot())
        return replaced(path);
    return kx::desktop().revealFile(path);
}

void setFileRevealer(FileRevealer revealer) {
    revealerSlot() = std::move(revealer);
}
