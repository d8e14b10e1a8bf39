// The module "kollage_desktop": the mail and wallpaper hand-offs, for sharing in output/.
#include "sharing/desktop_handoffs.h"

#include "sharing/desktop_module/share_program.h"
#include "sharing/desktop_module/wallpaper_backends.h"

namespace {

void sendMail(const QStringList& arguments, QObject* context, std::function<void(int exitCode)> finished) {
    startDesktopProgram(QStringLiteral("xdg-email"), arguments, context, std::move(finished));
}

constexpr KXDesktopHandOffs kHandOffs{KXDesktopHandOffs::kVersion, sendMail, wallpaperBackends};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KXDesktopHandOffs* kxDesktopHandOffs() {
    return &kHandOffs;
}
