// The memory a process takes, as the system counts it (resident pages), for
// tests that bound what a piece of work adds to the program's peak. They
// measure in a process of their own (test::ChildProcess): what earlier tests
// left in the allocator would hide the growth.
#pragma once
#include <malloc.h>
#include <sys/resource.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include "AddressSanitizer.h"

namespace pellavo::test {

// A figure of /proc/self/status ("VmRSS", "VmHWM", "VmSize"), in kB; -1
// when the system does not give it.
inline qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The peak resident size from now on: the allocator gives back what it
// can, the system's peak is set to the present size, and growth() is how
// far the peak rose above it.
class PeakMeter {
public:
    PeakMeter() {
        malloc_trim(0);
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly)) f.write("5");
        m_baseKb = statusKb("VmRSS");
    }
    qint64 growthMb() const { return (statusKb("VmHWM") - m_baseKb) / 1024; }

private:
    qint64 m_baseKb = 0;
};

// A process that must not take the machine's memory should its work
// misbehave: its address space may grow by `bytes` more, then allocations
// fail. Nothing under AddressSanitizer, whose shadow memory takes terabytes
// of address space.
inline void capAddressSpaceGrowth(qint64 bytes) {
    if (kAddressSanitizer) return;
    const qint64 now = statusKb("VmSize");
    if (now < 0) return;
    rlimit r{};
    r.rlim_cur = r.rlim_max = rlim_t(now * 1024 + bytes);
    setrlimit(RLIMIT_AS, &r);
}

}  // namespace pellavo::test
