#include "images/worker_threads.h"

#include <QThread>

#include <algorithm>

int backgroundThreadCount() {
    return std::max(2, QThread::idealThreadCount() - 1);
}
