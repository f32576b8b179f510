/*
 * Writes a version 3 compound file that holds one stream under the root storage. After the
 * 512-byte header, the sectors follow in a fixed order: the content, the mini FAT, one directory
 * sector, the FAT, then any DIFAT sectors. All counts and sector numbers are worked out first, so
 * the header and the tables can point at sectors written later. A stream under 4096 bytes goes
 * into 64-byte mini sectors held by the root entry; a larger stream uses 512-byte sectors
 * directly.
 */
#include "export/compoundfile.h"

#include "export/exportfile.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <stdexcept>

namespace CompoundFile {

namespace {

constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int MiniSectorSize = 64;
constexpr qint64 MiniStreamCutoff = 4096;
constexpr int EntriesPerSector = SectorSize / 4;
constexpr int HeaderFatEntries = 109;
constexpr int DirectoryEntrySize = 128;

qint64 sectorsFor(qint64 bytes, qint64 unit)
{
    return (bytes + unit - 1) / unit;
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

// One 128-byte directory entry. type: 5 root storage, 2 stream.
QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    QByteArray e(DirectoryEntrySize, '\0');
    const QString n = name.left(31);
    for (qsizetype i = 0; i < n.size(); ++i)
        put16(e, 2 * i, n[i].unicode());
    put16(e, 64, quint16((n.size() + 1) * 2)); // length in bytes with the terminating zero
    e[66] = char(type);
    e[67] = 1; // black: a tree of one node per level is a valid red-black tree
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, child);
    put32(e, 116, start);
    qToLittleEndian(size, e.data() + 120);
    return e;
}

QByteArray unusedEntry()
{
    QByteArray e(DirectoryEntrySize, '\0');
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, NoStream);
    return e;
}

// A sector table of count sectors' worth of entries, every entry free.
QByteArray freeTable(qint64 sectors)
{
    // Filling every byte with 0xFF makes each 4-byte entry read as FreeSector.
    return QByteArray(sectors * SectorSize, char(0xFF));
}

void chain(QByteArray& table, qint64 first, qint64 count)
{
    // Links count entries from first on, and the last one ends the chain: chain(t, 20, 3) writes
    // 20 to 21, 21 to 22 and 22 to end. A count of 0 writes nothing.
    for (qint64 i = 0; i < count; ++i)
        put32(table, (first + i) * 4, i + 1 < count ? quint32(first + i + 1) : EndOfChain);
}

} // namespace

void write(QIODevice& out, const QString& streamName, const QList<QByteArray>& parts)
{
    qint64 size = 0;
    for (const QByteArray& p : parts)
        size += p.size();
    // The size is checked before anything is written, so a refused stream leaves the device
    // untouched.
    if (size >= (qint64(1) << 31))
        throw std::length_error("stream too large for a version 3 compound file");

    // A stream below the cutoff lives in the mini stream, which the root entry holds
    // in ordinary sectors; larger streams take ordinary sectors themselves.
    const bool mini = size < MiniStreamCutoff;
    // A 1000-byte stream takes 16 mini sectors, which fill 2 ordinary sectors, plus 1 mini FAT
    // sector, which puts the directory in sector 3. An empty stream needs none of these, so its
    // directory is in sector 0.
    const qint64 miniSectors = mini ? sectorsFor(size, MiniSectorSize) : 0;
    const qint64 contentSectors =
        mini ? sectorsFor(miniSectors * MiniSectorSize, SectorSize) : sectorsFor(size, SectorSize);
    const qint64 miniFatSectors = sectorsFor(miniSectors, EntriesPerSector);
    const qint64 directorySector = contentSectors + miniFatSectors;

    // The FAT must also cover its own sectors and those of the DIFAT that lists it.
    qint64 fatSectors = 1;
    qint64 difatSectors = 0;
    // Each added FAT sector needs an entry of its own, so the count grows until 128 entries per
    // sector cover every sector. A 10000-byte stream has 20 content sectors and its directory in
    // sector 20, so one FAT sector covers all 22 sectors.
    for (;;) {
        difatSectors = fatSectors > HeaderFatEntries
                           ? sectorsFor(fatSectors - HeaderFatEntries, EntriesPerSector - 1)
                           : 0;
        const qint64 total = directorySector + 1 + fatSectors + difatSectors;
        if (fatSectors * EntriesPerSector >= total)
            break;
        ++fatSectors;
    }
    const qint64 firstFat = directorySector + 1;
    const qint64 firstDifat = firstFat + fatSectors;

    QByteArray header(SectorSize, '\0');
    const char signature[] = {char(0xD0), char(0xCF), 0x11, char(0xE0),
                              char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    std::memcpy(header.data(), signature, sizeof signature);
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version: 512-byte sectors
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // sector size 2^9
    put16(header, 32, 6);      // mini sector size 2^6
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, quint32(directorySector));
    put32(header, 56, quint32(MiniStreamCutoff));
    put32(header, 60, miniFatSectors ? quint32(contentSectors) : EndOfChain);
    put32(header, 64, quint32(miniFatSectors));
    put32(header, 68, difatSectors ? quint32(firstDifat) : EndOfChain);
    put32(header, 72, quint32(difatSectors));
    // The header lists up to 109 FAT sectors itself; any further ones are found through the DIFAT.
    for (int i = 0; i < HeaderFatEntries; ++i)
        put32(header, 76 + 4 * i, i < fatSectors ? quint32(firstFat + i) : FreeSector);
    ExportFile::put(out, header);

    for (const QByteArray& p : parts)
        ExportFile::put(out, p);
    // Padding fills out the last sector: 10000 bytes take 20 sectors, so 240 zero bytes follow. In
    // the mini case the padding also completes the last mini sector.
    const qint64 padding = contentSectors * SectorSize - size;
    if (padding > 0)
        ExportFile::put(out, QByteArray(padding, '\0'));

    if (miniFatSectors) {
        QByteArray miniFat = freeTable(miniFatSectors);
        chain(miniFat, 0, miniSectors);
        ExportFile::put(out, miniFat);
    }

    // An empty stream owns no sector and starts at end of chain. Otherwise it starts at sector 0,
    // which is a mini sector when the stream is mini.
    const quint32 streamStart = (mini ? miniSectors : contentSectors) ? 0 : EndOfChain;
    QByteArray directory;
    // The root entry points at the mini stream, which starts in ordinary sector 0, and gives its
    // size in whole mini sectors. Child 1 is the stream's entry.
    directory += directoryEntry(QStringLiteral("Root Entry"), 5, 1, mini && contentSectors ? 0 : EndOfChain,
                                quint64(miniSectors * MiniSectorSize));
    directory += directoryEntry(streamName, 2, NoStream, streamStart, quint64(size));
    // Two unused entries fill the single directory sector, since four 128-byte entries make 512
    // bytes.
    directory += unusedEntry();
    directory += unusedEntry();
    ExportFile::put(out, directory);

    QByteArray fat = freeTable(fatSectors);
    chain(fat, 0, contentSectors);
    chain(fat, contentSectors, miniFatSectors);
    // The directory fits in one sector, so its chain is a single end mark.
    put32(fat, directorySector * 4, EndOfChain);
    for (qint64 i = 0; i < fatSectors; ++i)
        put32(fat, (firstFat + i) * 4, FatSector);
    for (qint64 i = 0; i < difatSectors; ++i)
        put32(fat, (firstDifat + i) * 4, DifatSector);
    ExportFile::put(out, fat);

    // Each DIFAT sector lists 127 more FAT sectors and ends with the next DIFAT sector.
    for (qint64 d = 0; d < difatSectors; ++d) {
        QByteArray sector = freeTable(1);
        for (int i = 0; i < EntriesPerSector - 1; ++i) {
            // The first DIFAT sector starts at FAT index 109 and the next at 236.
            const qint64 fatIndex = HeaderFatEntries + d * (EntriesPerSector - 1) + i;
            if (fatIndex < fatSectors)
                put32(sector, 4 * i, quint32(firstFat + fatIndex));
        }
        put32(sector, SectorSize - 4, d + 1 < difatSectors ? quint32(firstDifat + d + 1) : EndOfChain);
        ExportFile::put(out, sector);
    }
}

} // namespace CompoundFile
