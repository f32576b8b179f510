#pragma once

#include <QString>

// What compacting the history file would give: its size now, the size of the pages that
// hold data (about the size after compacting), and the free disk space beside it.
struct HistorySize {
    qint64 fileBytes = 0; // the file and its write-ahead log
    qint64 usedBytes = 0; // pages in use
    qint64 diskFreeBytes = -1;

    qint64 reclaimableBytes() const { return fileBytes > usedBytes ? fileBytes - usedBytes : 0; }
    // Compacting writes a copy of the used pages, then writes them again through the log.
    bool enoughDiskFor() const { return diskFreeBytes < 0 || diskFreeBytes > 2 * usedBytes; }

    // Reads the page counts on a connection of its own; throws TolvaneError.
    static HistorySize of(const QString& path);
};
