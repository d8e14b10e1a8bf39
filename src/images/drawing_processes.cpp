#include "images/drawing_processes.h"

#include "images/drawing_protocol.h"
#include "images/drawing_server.h"
#include "images/pdf_pages.h"
#include "images/program_modules.h"
#include "images/svg_rendering.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kx::drawing {

namespace {

constexpr int kBaseTimeLimitMs = 1000;
// Drawings up to this many pixels (the 2000 x 2000 a drawing is loaded at whole) take the base time; larger ones
// a quarter of a second more for each million pixels beyond it.
constexpr qint64 kBasePixels = 4000000;
constexpr qint64 kPixelsPerQuarterSecond = 1000000;
constexpr int kLongestTimeLimitMs = 30000;
// A drawing is held to its time limit in processor time, which a busy machine does not stretch; the wall clock
// only stops one that waits rather than works, at ten times its limit, within a minute (never below the limit).
constexpr int kWallClockFactor = 10;
constexpr int kLongestWallClockMs = 60000;
constexpr qint64 kBaseMemoryBytes = qint64(768) << 20;
// A drawing process that holds more than this once idle is ended rather than kept: what it keeps (the memory its
// drawings freed, caches, the sanitizers' quarantine) the next drawing could take on top of its own limit.
constexpr qint64 kLargestIdleBytes = qint64(256) << 20;
// How long a drawing process may take to start and say hello, and to end once told to.
constexpr int kStartLimitMs = 30000;
constexpr int kEndLimitMs = 10000;
// How often the memory of a drawing process at work is looked at.
constexpr int kWatchIntervalMs = 5;
// The longest reply that is no image (a size, a count).
constexpr quint32 kLargestPlainReply = 64;
constexpr std::size_t kRememberedStops = 256;
constexpr std::size_t kRecentDocuments = 8;
constexpr char kProgramName[] = "kollage_drawing";

// --- Turns of documents, and the memory of those whose drawings were stopped ---

struct Turns {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<QByteArray> drawing;
    std::list<std::pair<QByteArray, QString>> stopped;  // the latest first

    static Turns& shared() {
        static Turns* const turns = new Turns;
        return *turns;
    }
};

// --- Warnings told once a process ---

void warnOnce(std::atomic<bool>& told, const char* message) {
    if (!told.exchange(true))
        qWarning("%s", message);
}

std::atomic<bool> g_toldNoProgram{false};
std::atomic<bool> g_toldNoSvgModule{false};
std::atomic<bool> g_toldNoPdfModule{false};

void warnModuleMissing(RequestKind kind) {
    if (kind == RequestKind::OpenSvg || kind == RequestKind::DrawSvg)
        warnOnce(g_toldNoSvgModule,
                 "The module \"kollage_svg\" could not be loaded: SVG files are drawn by the program's own reader only");
    else
        warnOnce(g_toldNoPdfModule, "The module \"kollage_pdf\" could not be loaded: PDF files give no image");
}

// --- One drawing process ---

struct Child {
    pid_t pid = -1;
    int socket = -1;
    std::deque<QByteArray> recent;  // the documents it drew last, the latest first
};

// How a drawing process ended: "signal 9", "exit code 1".
QString endedHow(int status) {
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    if (WIFEXITED(status))
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("status %1").arg(status);
}

// Kills the drawing process (one that ended already keeps the status it ended with) and collects it.
int killChild(Child& child) {
    if (child.socket >= 0)
        ::close(child.socket);
    child.socket = -1;
    int status = 0;
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
    return status;
}

// The start of /proc/<pid>/<name>, ended by a zero byte, in `text`; false when it cannot be read.
template <std::size_t N>
bool readProcessFile(qint64 pid, const char* name, char (&text)[N]) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, text, N - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

qint64 residentBytes(pid_t pid) {
    char text[128];
    if (!readProcessFile(pid, "statm", text))
        return -1;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return -1;
    static const qint64 pageBytes = ::sysconf(_SC_PAGESIZE);
    return qint64(resident) * pageBytes;
}

enum class Wait { Ready, OutOfTime, TimedOut, TooLarge, Failed };

// What a request may take: `processorMs` more processor time than the drawing process had spent when it began
// (`processorBaseline`), until the wall-clock deadline, and `memory` more resident memory than it held
// (`baseline`).
struct RequestLimits {
    QDeadlineTimer deadline;
    qint64 processorMs = 0;
    qint64 processorBaseline = 0;
    qint64 memory = 0;
    qint64 baseline = 0;
};

// Waits until the socket is ready for `events`, watching the drawing process's memory meanwhile.
Wait waitFor(const Child& child, short events, const RequestLimits& limits) {
    for (;;) {
        const qint64 left = limits.deadline.remainingTime();
        if (left == 0)
            return Wait::TimedOut;
        pollfd fd{child.socket, events, 0};
        const int ready = ::poll(&fd, 1, int(std::min<qint64>(left, kWatchIntervalMs)));
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
        if (ready > 0)
            return Wait::Ready;
        if (limits.memory > 0 && residentBytes(child.pid) - limits.baseline > limits.memory)
            return Wait::TooLarge;
        if (limits.processorMs > 0 && processorMs(child.pid) - limits.processorBaseline > limits.processorMs)
            return Wait::OutOfTime;
    }
}

// Sends or receives `size` bytes within the limits; the reason of a failure in `why`.
Wait transfer(const Child& child, char* bytes, qint64 size, bool sending, const RequestLimits& limits) {
    while (size > 0) {
        const Wait wait = waitFor(child, sending ? POLLOUT : POLLIN, limits);
        if (wait != Wait::Ready)
            return wait;
        const size_t chunk = size_t(std::min<qint64>(size, qint64(1) << 30));
        const ssize_t done = sending ? ::send(child.socket, bytes, chunk, MSG_NOSIGNAL)
                                     : ::recv(child.socket, bytes, chunk, 0);
        if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (done <= 0)
            return Wait::Failed;
        bytes += done;
        size -= done;
    }
    return Wait::Ready;
}

// A reply, or why there is none: the drawing process must then be ended.
struct Received {
    std::optional<Reply> reply;
    Wait wait = Wait::Ready;  // Ready with no reply: the drawing process answered what it may not
};

Received receive(const Child& child, const ReplyBounds& bounds, const RequestLimits& limits) {
    char length[kLengthBytes];
    if (const Wait wait = transfer(child, length, sizeof length, false, limits); wait != Wait::Ready)
        return {std::nullopt, wait};
    const quint32 size = frameLength(length);
    if (bounds.image && size >= quint32(kImageHeadBytes)) {
        char head[kImageHeadBytes];
        if (const Wait wait = transfer(child, head, sizeof head, false, limits); wait != Wait::Ready)
            return {std::nullopt, wait};
        if (isImageReplyHead(QByteArrayView(head, sizeof head))) {
            QImage image = imageOfReplyHead(QByteArrayView(head, sizeof head), bounds);
            if (image.isNull() || qint64(size) != kImageHeadBytes + imageBytes(image))
                return {};
            // The rows go straight into the image, which holds them without padding.
            if (const Wait wait = transfer(child, reinterpret_cast<char*>(image.bits()), imageBytes(image), false,
                                           limits);
                wait != Wait::Ready)
                return {std::nullopt, wait};
            Reply reply;
            reply.kind = ReplyKind::Image;
            reply.image = image;
            return {reply, Wait::Ready};
        }
        if (size > kLargestPlainReply)
            return {};
        QByteArray message(qsizetype(size), Qt::Uninitialized);
        std::memcpy(message.data(), head, sizeof head);
        if (const Wait wait = transfer(child, message.data() + kImageHeadBytes, size - kImageHeadBytes, false, limits);
            wait != Wait::Ready)
            return {std::nullopt, wait};
        return {decodeReply(message, bounds), Wait::Ready};
    }
    if (size > kLargestPlainReply)
        return {};
    QByteArray message(qsizetype(size), Qt::Uninitialized);
    if (const Wait wait = transfer(child, message.data(), size, false, limits); wait != Wait::Ready)
        return {std::nullopt, wait};
    return {decodeReply(message, bounds), Wait::Ready};
}

// The environment of a drawing process: the program's, with librsvg's worker threads held to one, so that a
// drawing process spends at most one core, however many a filter could take.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> environment;
    bool threadsSet = false;
    for (char** e = environ; e && *e; ++e) {
        environment.emplace_back(*e);
        threadsSet = threadsSet || std::strncmp(*e, "RAYON_NUM_THREADS=", 18) == 0;
    }
    if (!threadsSet)
        environment.emplace_back("RAYON_NUM_THREADS=1");
    return environment;
}

// A drawing process started and greeted; null when it cannot be.
std::unique_ptr<Child> startChild(const QString& program) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    // The drawing process's end becomes its descriptor 3; an end that is 3 already is moved, since a descriptor
    // duplicated onto itself would keep its close-on-exec flag.
    int theirs = ends[1];
    if (theirs == 3) {
        theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 4);
        ::close(ends[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &every);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (spawned != 0) {
        ::close(ends[0]);
        return nullptr;
    }
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->socket = ends[0];
    ::fcntl(child->socket, F_SETFL, ::fcntl(child->socket, F_GETFL) | O_NONBLOCK);
    ReplyBounds hello;
    hello.hello = true;
    RequestLimits start;
    start.deadline = QDeadlineTimer(kStartLimitMs);
    start.memory = kBaseMemoryBytes;
    const Received greeting = receive(*child, hello, start);
    if (!greeting.reply || greeting.reply->kind != ReplyKind::Hello || greeting.reply->version != kProtocolVersion) {
        killChild(*child);
        return nullptr;
    }
    return child;
}

// Whether an idle drawing process is still there to take a request: it has nothing to say while idle, and
// says nothing once ended.
bool isIdleAndWell(const Child& child) {
    pollfd fd{child.socket, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 0;
}

// --- The drawing processes ---

void endDrawingProcesses();

class Pool {
public:
    static Pool& shared() {
        static Pool* const pool = new Pool;
        return *pool;
    }

    // A drawing process for a drawing of the document `key`: an idle one, the one that drew it last when it can
    // be, else a new one while there are fewer than the most; otherwise waits for one. Null when none can be
    // started.
    std::unique_ptr<Child> acquire(const QByteArray& key) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_ended || m_programMissing)
                return nullptr;
            if (!m_idle.empty()) {
                auto chosen = std::find_if(m_idle.rbegin(), m_idle.rend(), [&](const std::unique_ptr<Child>& c) {
                    return std::find(c->recent.begin(), c->recent.end(), key) != c->recent.end();
                });
                const auto at = chosen == m_idle.rend() ? m_idle.end() - 1 : std::next(chosen).base();
                std::unique_ptr<Child> child = std::move(*at);
                m_idle.erase(at);
                lock.unlock();
                if (isIdleAndWell(*child))
                    return child;
                killChild(*child);
                lock.lock();
                --m_running;
                continue;
            }
            if (m_running < m_most) {
                ++m_running;
                lock.unlock();
                std::unique_ptr<Child> child = start();
                if (child)
                    return child;
                lock.lock();
                --m_running;
                m_freed.notify_one();
                return nullptr;
            }
            m_freed.wait(lock);
        }
    }

    // A drawing process back from a request it answered, for the next drawing.
    void release(std::unique_ptr<Child> child, const QByteArray& key) {
        auto& recent = child->recent;
        recent.erase(std::remove(recent.begin(), recent.end(), key), recent.end());
        recent.push_front(key);
        if (recent.size() > kRecentDocuments)
            recent.pop_back();
        const bool keep = residentBytes(child->pid) <= kLargestIdleBytes;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (keep && !m_ended) {
            m_idle.push_back(std::move(child));
            m_freed.notify_one();
            return;
        }
        lock.unlock();
        endQuietly(*child);
        lock.lock();
        --m_running;
        m_freed.notify_one();
    }

    // A drawing process that was stopped, or failed, and has been killed.
    void discard() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_freed.notify_one();
    }

    // Ends the idle drawing processes and every later one, once the program ends: each is told by its socket's
    // closing and collected; one that ended badly (a sanitizer's report in a test build) is warned of.
    void end() {
        std::vector<std::unique_ptr<Child>> idle;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            idle.swap(m_idle);
            m_running -= int(idle.size());
            m_freed.notify_all();
        }
        for (auto& child : idle)
            endQuietly(*child);
    }

private:
    Pool() : m_most(std::max(2, QThread::idealThreadCount())) {
        // Ended with the application, while its warnings still count; a program without one ends them on exit.
        if (QCoreApplication::instance())
            qAddPostRoutine(endDrawingProcesses);
        else
            std::atexit(endDrawingProcesses);
    }

    std::unique_ptr<Child> start() {
        const QString program = programHelperPath(kProgramName);
        std::unique_ptr<Child> child = program.isEmpty() ? nullptr : startChild(program);
        if (!child) {
            if (program.isEmpty()) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_programMissing = true;
            }
            warnOnce(g_toldNoProgram, "The drawing process \"kollage_drawing\" could not be started: SVG files are "
                                      "drawn by the program's own reader only, and PDF files give no image");
        }
        return child;
    }

    static void endQuietly(Child& child) {
        ::close(child.socket);
        child.socket = -1;
        QDeadlineTimer limit(kEndLimitMs);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child.pid, &status, WNOHANG)) == 0 && !limit.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            ::kill(child.pid, SIGKILL);
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (done != 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            qWarning("The drawing process ended with %s", qPrintable(endedHow(status)));
        child.pid = -1;
    }

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Child>> m_idle;  // the latest released last
    int m_running = 0;                           // idle and at work
    const int m_most;
    bool m_ended = false;
    bool m_programMissing = false;
};

void endDrawingProcesses() { Pool::shared().end(); }

// --- The limits of LimitsScope ---

std::atomic<int> g_testTimeLimitMs{0};
std::atomic<qint64> g_testMemoryLimitBytes{0};

// --- Drawing in this process (InProcessScope) ---

std::atomic<int> g_inProcessScopes{0};

std::recursive_mutex& inProcessLock() {
    static std::recursive_mutex lock;
    return lock;
}

Server& inProcessServer() {
    static Server* const server = new Server(Libraries{svgRendering, pdfPages});
    return *server;
}

}  // namespace

// --- Limits, keys, turns ---

int timeLimitMs(qint64 pixels) {
    if (const int set = g_testTimeLimitMs.load(); set > 0)
        return set;
    // In whole tenths of a second, as the reason of a stop gives it.
    const qint64 more = std::max<qint64>(0, pixels - kBasePixels) / (kPixelsPerQuarterSecond / 250) / 100 * 100;
    return int(std::min<qint64>(kLongestTimeLimitMs, kBaseTimeLimitMs + more));
}

qint64 memoryLimitBytes(qint64 pixels) {
    if (const qint64 set = g_testMemoryLimitBytes.load(); set > 0)
        return set;
    return kBaseMemoryBytes + 16 * std::max<qint64>(0, pixels);
}

int wallClockLimitMs(int timeLimitMs) {
    return std::max(timeLimitMs, std::min(kWallClockFactor * timeLimitMs, kLongestWallClockMs));
}

qint64 processorMs(qint64 pid) {
    char text[1024];
    if (!readProcessFile(pid, "stat", text))
        return -1;
    // The name in parentheses may hold anything; the fields after its last parenthesis are the state, then ten
    // others, then the user and the system time in clock ticks.
    const char* const close = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (!close || std::sscanf(close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    static const qint64 ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? qint64(user + system) * 1000 / ticks : -1;
}

QString timeLimitReason(int ms) {
    const QString seconds = ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
    return QStringLiteral("it took longer than %1 s").arg(seconds);
}

QByteArray dataKey(const QByteArray& data) {
    return QByteArrayLiteral("data:") + QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray fileKey(const QString& path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (::stat(name.constData(), &info) != 0)
        return {};
    return QByteArrayLiteral("file:") + name + '\0' +
           QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':' +
           QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(info.st_ctim.tv_sec)) +
           '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

Turn::Turn(QByteArray key, QString what, const QByteArray& part) : m_key(std::move(key)), m_what(std::move(what)) {
    if (m_key.isEmpty())
        return;
    Turns& turns = Turns::shared();
    const QByteArray drawn = m_key + '\0' + part;
    std::unique_lock<std::mutex> lock(turns.mutex);
    turns.ended.wait(lock, [&] { return !turns.drawing.count(drawn); });
    const auto stopped = std::find_if(turns.stopped.begin(), turns.stopped.end(),
                                      [&](const auto& entry) { return entry.first == m_key; });
    if (stopped != turns.stopped.end()) {
        m_refusal = {Failure::Refused, stopped->second};
        turns.stopped.splice(turns.stopped.begin(), turns.stopped, stopped);
        return;
    }
    turns.drawing.insert(drawn);
    m_drawn = drawn;
}

Turn::~Turn() {
    if (m_drawn.isEmpty())
        return;
    Turns& turns = Turns::shared();
    {
        const std::lock_guard<std::mutex> lock(turns.mutex);
        turns.drawing.erase(m_drawn);
    }
    turns.ended.notify_all();
}

Outcome Turn::stopped(const QString& reason) {
    qWarning("Stopped drawing %s: %s", qPrintable(m_what), qPrintable(reason));
    if (!m_key.isEmpty()) {
        Turns& turns = Turns::shared();
        const std::lock_guard<std::mutex> lock(turns.mutex);
        turns.stopped.remove_if([&](const auto& entry) { return entry.first == m_key; });
        turns.stopped.emplace_front(m_key, reason);
        if (turns.stopped.size() > kRememberedStops)
            turns.stopped.pop_back();
    }
    return {Failure::Stopped, reason};
}

// --- Sessions: a drawing process (or this process) held for the requests of one turn ---

namespace {

struct Answer {
    Outcome outcome;
    Reply reply;
};

class Session {
public:
    explicit Session(const QByteArray& key) : m_key(key) {
        if (g_inProcessScopes.load() > 0) {
            m_inProcess = std::unique_lock<std::recursive_mutex>(inProcessLock());
            return;
        }
        m_child = Pool::shared().acquire(key);
    }
    ~Session() {
        if (m_child)
            Pool::shared().release(std::move(m_child), m_key);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isReady() const { return m_inProcess.owns_lock() || m_child != nullptr; }

    // The request served: its reply, or why there is none. A drawing process that was stopped or failed is
    // killed, and its turn told.
    Answer ask(Request request, const ReplyBounds& bounds, Turn& turn) {
        if (m_inProcess.owns_lock())
            return answerOf(inProcessServer().serve(request), request.kind);
        if (!m_child)
            return {{Failure::Unavailable, {}}, {}};
        RequestLimits limits;
        limits.deadline = QDeadlineTimer(wallClockLimitMs(int(request.timeLimitMs)));
        limits.processorMs = request.timeLimitMs;
        limits.processorBaseline = std::max<qint64>(0, processorMs(m_child->pid));
        limits.memory = qint64(request.memoryLimitBytes);
        limits.baseline = std::max<qint64>(0, residentBytes(m_child->pid));
        const QByteArray message = framed(encodeRequest(request));
        request.data.clear();
        Received received;
        received.wait = transfer(*m_child, const_cast<char*>(message.constData()), message.size(), true, limits);
        if (received.wait == Wait::Ready)
            received = receive(*m_child, bounds, limits);
        if (received.reply)
            return answerOf(*received.reply, request.kind);
        QString reason;
        switch (received.wait) {
        case Wait::OutOfTime:
            reason = timeLimitReason(int(request.timeLimitMs));
            break;
        case Wait::TimedOut:
            reason = timeLimitReason(wallClockLimitMs(int(request.timeLimitMs)));
            break;
        case Wait::TooLarge:
            reason = QStringLiteral("it needed more than %1 MB").arg(request.memoryLimitBytes >> 20);
            break;
        case Wait::Failed:
        case Wait::Ready:
            break;
        }
        const int status = killChild(*m_child);
        m_child.reset();
        Pool::shared().discard();
        if (reason.isEmpty())
            reason = received.wait == Wait::Ready ? QStringLiteral("its drawing process answered out of turn")
                                                  : QStringLiteral("its drawing process ended (%1)").arg(endedHow(status));
        return {turn.stopped(reason), {}};
    }

private:
    static Answer answerOf(const Reply& reply, RequestKind kind) {
        switch (reply.kind) {
        case ReplyKind::Unreadable:
            return {{Failure::Unreadable, {}}, reply};
        case ReplyKind::Unavailable:
            warnModuleMissing(kind);
            return {{Failure::Unavailable, {}}, reply};
        default:
            return {{}, reply};
        }
    }

    QByteArray m_key;
    std::unique_ptr<Child> m_child;
    std::unique_lock<std::recursive_mutex> m_inProcess;
};

Request requestOf(RequestKind kind, qint64 pixels) {
    Request request;
    request.kind = kind;
    request.timeLimitMs = quint32(timeLimitMs(pixels));
    request.memoryLimitBytes = quint64(memoryLimitBytes(pixels));
    return request;
}

const QString& svgDocumentName() {
    static const QString name = QStringLiteral("an SVG document");
    return name;
}

QString pdfName(const QString& path) {
    return path.isEmpty() ? QStringLiteral("a PDF document") : u'"' + QFileInfo(path).fileName() + u'"';
}

}  // namespace

namespace {

// The request served in a turn of its document (or of the part named), on a drawing process of its own for the
// time of it.
Answer askInTurn(const QByteArray& key, const QString& what, const Request& request, const QByteArray& part = {}) {
    Turn turn(key, what, part);
    if (turn.refusal().failure != Failure::None)
        return {turn.refusal(), {}};
    Session session(key);
    if (!session.isReady())
        return {{Failure::Unavailable, {}}, {}};
    return session.ask(request, replyBoundsFor(request), turn);
}

}  // namespace

SvgOpening openSvg(const QByteArray& data, const QByteArray& key) {
    Request request = requestOf(RequestKind::OpenSvg, 0);
    request.data = data;
    const Answer answer = askInTurn(key, svgDocumentName(), request);
    return {answer.outcome, answer.reply.size};
}

Drawing drawSvg(const QByteArray& data, const QByteArray& key, const QSize& pixels) {
    if (pixels.isEmpty() || pixels.width() > kMaximumImageSide || pixels.height() > kMaximumImageSide ||
        qint64(pixels.width()) * pixels.height() > kMaximumImagePixels)
        return {{Failure::Unreadable, {}}, {}};
    Request request = requestOf(RequestKind::DrawSvg, qint64(pixels.width()) * pixels.height());
    request.data = data;
    request.width = pixels.width();
    request.height = pixels.height();
    const Answer answer = askInTurn(key, svgDocumentName(), request);
    return {answer.outcome, answer.reply.image};
}

class PdfPage::Private {
public:
    Private(const QByteArray& key, const QString& what, const QByteArray& page)
        : turn(key, what, page), session(key) {}
    Turn turn;
    Session session;
};

PdfPage::PdfPage(std::unique_ptr<Private> open) : d(std::move(open)) {}
PdfPage::~PdfPage() = default;

std::unique_ptr<PdfPage> PdfPage::opened(const QByteArray& key, const QString& what, const Request& request) {
    // The pages of one file take turns each on their own.
    auto page = std::unique_ptr<PdfPage>(
        new PdfPage(std::make_unique<Private>(key, what, QByteArray::number(request.index))));
    if (key.isEmpty())
        page->m_outcome = {Failure::Unreadable, {}};
    else if (page->d->turn.refusal().failure != Failure::None)
        page->m_outcome = page->d->turn.refusal();
    else if (!page->d->session.isReady())
        page->m_outcome = {Failure::Unavailable, {}};
    if (!page->isOpen())
        return page;
    const Answer answer = page->d->session.ask(request, replyBoundsFor(request), page->d->turn);
    page->m_outcome = answer.outcome;
    page->m_size = answer.reply.size;
    return page;
}

std::unique_ptr<PdfPage> PdfPage::ofFile(const QString& path, int index) {
    Request request = requestOf(RequestKind::OpenPdfPage, 0);
    request.path = QFileInfo(path).absoluteFilePath();
    request.index = index;
    return opened(index >= 0 ? fileKey(path) : QByteArray(), pdfName(path), request);
}

std::unique_ptr<PdfPage> PdfPage::ofData(const QByteArray& data) {
    Request request = requestOf(RequestKind::OpenPdfPage, 0);
    request.data = data;
    return opened(dataKey(data), pdfName({}), request);
}

Drawing PdfPage::draw(double xres, double yres, const QSize& largest) {
    if (!isOpen())
        return {m_outcome, {}};
    if (largest.isEmpty() || largest.width() > kMaximumImageSide || largest.height() > kMaximumImageSide ||
        qint64(largest.width()) * largest.height() > kMaximumImagePixels)
        return {{Failure::Unreadable, {}}, {}};
    Request request = requestOf(RequestKind::DrawPdfPage, qint64(largest.width()) * largest.height());
    request.xres = xres;
    request.yres = yres;
    const Answer answer = d->session.ask(request, replyBoundsFor(request, largest), d->turn);
    // The drawing process closed the page, whatever the answer: it is drawn once.
    m_outcome = answer.outcome.failure == Failure::None ? Outcome{Failure::Unreadable, {}} : answer.outcome;
    return {answer.outcome, answer.reply.image};
}

int pdfPageCount(const QString& path) {
    const QByteArray key = fileKey(path);
    if (key.isEmpty())
        return 0;
    Request request = requestOf(RequestKind::PdfPageCount, 0);
    request.path = QFileInfo(path).absoluteFilePath();
    const Answer answer = askInTurn(key, pdfName(path), request, QByteArrayLiteral("count"));
    return answer.outcome.failure == Failure::None ? answer.reply.count : 0;
}

LimitsScope::LimitsScope(int timeLimitMs, qint64 memoryLimitBytes)
    : m_timeLimitMs(g_testTimeLimitMs.exchange(timeLimitMs)),
      m_memoryLimitBytes(g_testMemoryLimitBytes.exchange(memoryLimitBytes)) {}

LimitsScope::~LimitsScope() {
    g_testTimeLimitMs = m_timeLimitMs;
    g_testMemoryLimitBytes = m_memoryLimitBytes;
}

InProcessScope::InProcessScope() { ++g_inProcessScopes; }
InProcessScope::~InProcessScope() { --g_inProcessScopes; }

}  // namespace kx::drawing
