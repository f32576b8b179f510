#include "export/sharedstrings.h"

#include "export/biffrecords.h"

quint32 SharedStrings::add(const QString& text)
{
    ++m_references;
    const auto it = m_index.constFind(text);
    if (it != m_index.constEnd())
        return it.value();
    const auto index = quint32(m_strings.size());
    m_index.insert(text, index);
    m_strings.append(text);
    return index;
}

void SharedStrings::write(BiffStream& s) const
{
    using namespace BiffRecords;
    constexpr int Limit = BiffStream::MaxRecordData;
    constexpr int HeaderSize = 3; // character count and flags

    // Excel keeps at most 128 index entries, each for a bucket of at least 8 strings.
    const int bucketSize = int(qMax<qsizetype>(8, (m_strings.size() + 127) / 128));
    struct Bucket {
        quint32 streamPosition;
        quint16 recordOffset;
    };
    QList<Bucket> buckets;

    s.begin(Type::Sst);
    s.u32(m_references);
    s.u32(quint32(m_strings.size()));
    const auto nextRecord = [&s] {
        s.end();
        s.begin(Type::Continue);
    };

    for (qsizetype i = 0; i < m_strings.size(); ++i) {
        const QString& text = m_strings[i];
        const bool compressed = BiffStream::compressible(text);
        const int charSize = compressed ? 1 : 2;
        // A string's header and its first character stay in one record.
        if (Limit - s.recordSize() < HeaderSize + charSize)
            nextRecord();
        if (i % bucketSize == 0)
            buckets.append({quint32(s.size()), quint16(s.size() - s.recordStart())});
        s.u16(quint16(text.size()));
        s.u8(compressed ? 0 : 1);

        qsizetype done = 0;
        while (done < text.size()) {
            qsizetype room = (Limit - s.recordSize()) / charSize;
            if (room == 0) {
                // The rest of the characters continue after a flags byte of their own.
                nextRecord();
                s.u8(compressed ? 0 : 1);
                room = (Limit - s.recordSize()) / charSize;
            }
            const qsizetype n = qMin(room, text.size() - done);
            s.characters(QStringView(text).mid(done, n), compressed);
            done += n;
        }
    }
    s.end();

    s.begin(Type::ExtSst);
    s.u16(quint16(bucketSize));
    for (const Bucket& b : buckets) {
        s.u32(b.streamPosition);
        s.u16(b.recordOffset);
        s.u16(0);
    }
    s.end();
}
