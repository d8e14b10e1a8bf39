/*
 * Pure rules that turn the save panel's choices into what an export writes. allowedFileTypes asks
 * exportWritesFolder, which judges a page range only after correctedPageRange, so a reversed range
 * counts as one page. exportPageIndexes does not correct the range: it clips it to the project,
 * and a reversed range yields no pages. The quality, name and path helpers stand alone and read
 * only their arguments.
 */
#include "export/export_choices.h"

#include <QFileInfo>

#include <algorithm>

KXPageNumbers correctedPageRange(KXPageNumbers numbers) {
    if (numbers.last < numbers.first)
        numbers.first = numbers.last;
    return numbers;
}

int clampedPageNumber(int typed, int pageCount) {
    // The upper bound is never below 1, so the clamp stays defined for a count of 0: typed 7 with
    // 5 pages gives 5, and typed 0 gives 1.
    return std::clamp(typed, 1, std::max(1, pageCount));
}

bool exportWritesFolder(KXExportPageChoice choice, int pageCount, KXPageNumbers numbers) {
    switch (choice) {
    case KXExportAllPages:
        return pageCount >= 2;
    case KXExportOnePage:
        return false;
    case KXExportPageRange: {
        // A range of 5 to 3 becomes 3 to 3, one file, so no folder is asked for.
        const KXPageNumbers corrected = correctedPageRange(numbers);
        return corrected.first != corrected.last;
    }
    }
    return false;
}

QStringList allowedFileTypes(KXExportPageChoice choice, int pageCount, KXPageNumbers numbers, const QString& format) {
    return {exportWritesFolder(choice, pageCount, numbers) ? KXFolderFileType : format};
}

std::vector<int> exportPageIndexes(KXExportPageChoice choice, int pageCount, KXPageNumbers numbers) {
    std::vector<int> indexes;
    auto addRange = [&](int first, int last) {
        // The range is clipped to 1 .. pageCount and turned 0-based: 0 to 2 with 2 pages adds 0
        // and 1.
        for (int n = std::max(first, 1); n <= std::min(last, pageCount); ++n)
            indexes.push_back(n - 1);
    };
    switch (choice) {
    case KXExportAllPages:
        addRange(1, pageCount);
        break;
    case KXExportOnePage:
        addRange(numbers.first, numbers.first);
        break;
    case KXExportPageRange:
        addRange(numbers.first, numbers.last);
        break;
    }
    return indexes;
}

int clampedQuality(int typed) {
    return std::clamp(typed, 1, 100);
}

int qualityAfterEditing(int value) {
    // A value of 9 or less becomes 10, and the rest is clamped to 1 .. 100: 5 gives 10, 150 gives
    // 100.
    return value <= 9 ? 10 : clampedQuality(value);
}

QString defaultExportName(const QString& projectPath, const QString& untitled) {
    if (projectPath.isEmpty())
        return untitled;
    const QString name = QFileInfo(projectPath).completeBaseName();
    return name.isEmpty() ? untitled : name;
}

QString numberedExportPath(const QString& folder, int index, const QString& extension) {
    QString trimmed = folder;
    // Trailing slashes are dropped, but a lone "/" is kept: "/out/pages/" with index 0 and "png"
    // gives "/out/pages/pages_1.png".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return QStringLiteral("%1/%2_%3.%4").arg(trimmed, name).arg(index + 1).arg(extension);
}
