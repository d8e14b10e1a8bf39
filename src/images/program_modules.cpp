#include "images/program_modules.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

QString moduleFileName(const char* name) {
    return QStringLiteral("libkollage_%1.so").arg(QLatin1String(name));
}

// Where the module may be: in the installed layout, beside the program's folder; and, for a program that
// still runs inside the build tree it was built in, where the build made it. An installed or moved program
// never loads code from a build folder that happens to exist.
QStringList moduleCandidates(const char* name) {
    // The running program's folder, read from the system: a module may be first needed on any thread.
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QStringList candidates{exeDir + QStringLiteral("/" KX_MODULES_INSTALLED "/") + moduleFileName(name)};
    const QString buildDir = QDir(QStringLiteral(KX_BUILD_TREE)).canonicalPath();
    if (!exeDir.isEmpty() && !buildDir.isEmpty() && (exeDir == buildDir || exeDir.startsWith(buildDir + u'/')))
        candidates << QStringLiteral(KX_MODULES_BUILT "/") + moduleFileName(name);
    return candidates;
}

}  // namespace

void* programModuleEntry(const char* name, const char* symbol, const std::function<void()>& beforeLoading) {
    for (const QString& path : moduleCandidates(name)) {
        if (!QFileInfo(path).isFile())
            continue;
        if (beforeLoading)
            beforeLoading();
        // The library stays loaded for the life of the process (QLibrary does not unload on destruction).
        QLibrary module(path);
        if (void* entry = reinterpret_cast<void*>(module.resolve(symbol)))
            return entry;
        qWarning("%s: %s", qPrintable(path), qPrintable(module.errorString()));
    }
    return nullptr;
}
