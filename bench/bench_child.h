// Running a measurement in a fresh process: the benchmark starts its own executable again with "--child"
// and the arguments given, and the child prints what it measured as one line of numbers. A person's action
// that starts a process (opening a project, the first window) meets empty caches; a measurement in the
// benchmark's own process would find them warm from the runs before.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

namespace kxbench {

// Whether the process was started as a child of runChild(): its first argument is "--child".
inline bool isChildRun(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], "--child") == 0;
}

// The arguments a child was given after "--child".
inline QStringList childArguments() {
    return QCoreApplication::arguments().mid(2);
}

// The numbers of the one line the child printed; empty when it failed or took more than ten minutes.
inline std::vector<double> runChild(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    std::vector<double> numbers;
    for (const QByteArray& word : child.readAllStandardOutput().trimmed().split(' '))
        numbers.push_back(word.toDouble());
    return numbers;
}

}  // namespace kxbench
