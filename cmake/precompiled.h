// Headers that nearly every source file of a target includes. With KX_PCH on, each library and test
// suite parses them once instead of once per file. Only system and Qt headers belong here, so the
// precompiled header never goes stale with the project's own code.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVariant>

// Targets that see Qt GUI's headers get its common classes as well.
#if __has_include(<QImage>)
#include <QImage>
#include <QPainter>
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QMouseEvent>
#include <QKeyEvent>
#endif

// Targets that see Qt Widgets' headers get its common widgets, the heaviest part of their files' parsing.
#if __has_include(<QWidget>)
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#endif

#if __has_include(<gtest/gtest.h>) && defined(KX_PCH_TESTS)
#include <gtest/gtest.h>
#endif
