#pragma once

// What the player benchmarks share: the proportional memory of this process and every process it
// started (the web engine's helpers), and a way to say so on standard output.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace velmora::bench {

inline long ProportionalKiB(const QString& pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline QString ParentOf(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = stat.readAll();
    // pid (name) state ppid ...: the name may hold spaces, so count from its closing bracket.
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2).split(' ').value(1));
}

// This process and its descendants, in KiB.
inline long TreeKiB() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    QStringList tree{self};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& pid : all) {
            bool number = false;
            pid.toInt(&number);
            if (number && !tree.contains(pid) && tree.contains(ParentOf(pid))) {
                tree << pid;
                grew = true;
            }
        }
    }
    long total = 0;
    for (const QString& pid : tree) total += ProportionalKiB(pid);
    return total;
}

inline void Say(const char* key, double value) {
    std::printf("%s %.1f\n", key, value);
    std::fflush(stdout);
}

// After `settle` ms: prints the memory of the process tree and ends the program.
inline void MemoryThenQuit(int settle) {
    QTimer::singleShot(settle, [] {
        Say("memory_kib", static_cast<double>(TreeKiB()));
        QCoreApplication::exit(0);
    });
}

}  // namespace velmora::bench
